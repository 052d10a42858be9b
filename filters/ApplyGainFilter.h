#pragma once

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Multiplies audio by a gain signal, per channel j: input 2j is the gain, input 2j+1 the
  /// audio, output j their product, saturating at the sample type's largest finite value. Keeps one
  /// sample of output history.
  template<typename DataType>
  class ApplyGainFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit ApplyGainFilter(int nb_channels = 1);
    ~ApplyGainFilter() override;

    /// One sample in each lane of `Lane` (a sample, or several in a vector of the core's vocabulary):
    /// what compute_block and a loop computing this filter with others make.
    template<Math::Vectors::Limit limit = Math::Vectors::Limit::saturate, class Lane = DataType>
    [[gnu::always_inline]] static Lane applied(Lane gain, Lane audio)
    {
      return Math::Vectors::limited<DataType, limit>(gain * audio);
    }

  protected:
    void compute_block(int64_t size) override;
  };

  extern template class ApplyGainFilter<float>;
  extern template class ApplyGainFilter<double>;
}
