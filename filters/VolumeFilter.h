#pragma once

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Gain stage: every channel multiplied by one linear volume, saturating at the sample type's largest
  /// finite value.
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
    // Inline: the fused loops read it every block.
    double get_volume() const { return volume; }

    /// One sample in each lane of `Lane` (a sample, or several in a vector of the core's vocabulary):
    /// what compute_block and a loop computing this filter with others make.
    template<Math::Vectors::Limit limit = Math::Vectors::Limit::saturate, class Lane = DataType>
    [[gnu::always_inline]] static Lane leveled(Lane in, double volume)
    {
      return Math::Vectors::limited<DataType, limit>(static_cast<Lane>(in * volume));
    }

  protected:
    void compute_block(int64_t size) override;

  private:
    double volume = 1.0;
  };

  extern template class VolumeFilter<float>;
  extern template class VolumeFilter<double>;
}
