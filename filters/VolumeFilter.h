#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Gain stage: every channel multiplied by one linear volume.
  template<typename DataType>
  class VolumeFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit VolumeFilter(int nb_channels = 1);
    ~VolumeFilter() override;

    /// Linear gain, any value (negative inverts the signal).
    void set_volume(double volume);
    /// Gain in decibels, stored as 10^(gain / 20).
    void set_volume_db(double volume_db);
    double get_volume() const;

    /// One sample: what compute_block and a loop computing this filter with others make.
    static DataType leveled(DataType in, double volume) { return static_cast<DataType>(in * volume); }

  protected:
    // Computes this filter in one loop with the rest of a gain stage, or of the way into middle/side.
    template<typename>
    friend class GainMixGroup;
    template<typename>
    friend class MiddleSideScaleGroup;

    void compute_block(int64_t size) override;

  private:
    double volume = 1.0;
  };

  extern template class VolumeFilter<float>;
  extern template class VolumeFilter<double>;
}
