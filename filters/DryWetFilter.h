#pragma once

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Mixer, per channel j: output j = input 2j × dry + input 2j+1 × (1 − dry), saturating at the sample
  /// type's largest finite value.
  /// With the default factor 1 the first input of each pair passes alone.
  template<typename DataType>
  class DryWetFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit DryWetFilter(int nb_channels = 1);
    ~DryWetFilter() override;

    /// Mix factor in [0, 1]; throws std::out_of_range otherwise and keeps the previous one.
    void set_dry(double dry);
    // Inline: the fused loops read it every block.
    double get_dry() const { return dry; }

    /// One sample of `first` × dry + `second` × rest, rest = 1 − dry, in each lane of `Lane` (a sample,
    /// or several in a vector of the core's vocabulary): what compute_block and a loop computing this
    /// filter with others make.
    template<Math::Vectors::Limit limit = Math::Vectors::Limit::saturate, class Lane = DataType>
    [[gnu::always_inline]] static Lane mixed(Lane first, Lane second, double dry, double rest)
    {
      return Math::Vectors::limited<DataType, limit>(static_cast<Lane>(first * dry + second * rest));
    }

  protected:
    void compute_block(int64_t size) override;

  private:
    double dry = 1.0;
  };

  extern template class DryWetFilter<float>;
  extern template class DryWetFilter<double>;
}
