#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Multiplies audio by a gain signal, per channel j: input 2j is the gain, input 2j+1 the
  /// audio, output j their product. Keeps one sample of output history.
  template<typename DataType>
  class ApplyGainFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit ApplyGainFilter(int nb_channels = 1);
    ~ApplyGainFilter() override;

    /// One sample: what compute_block and a loop computing this filter with others make.
    static DataType applied(DataType gain, DataType audio) { return gain * audio; }

  protected:
    // Computes this filter in one loop with the rest of a gain stage.
    template<typename>
    friend class GainMixGroup;

    void compute_block(int64_t size) override;
  };

  extern template class ApplyGainFilter<float>;
  extern template class ApplyGainFilter<double>;
}
