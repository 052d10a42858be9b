#pragma once

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Left/right to middle/side matrix, unscaled: middle = L + R, side = L - R, saturating at the sample
  /// type's largest finite value. Applying it twice doubles the signal; callers scale by sqrt(0.5) where
  /// needed.
  template<typename DataType>
  class MiddleSideFilter : public TypedBaseFilter<DataType>
  {
  public:
    MiddleSideFilter();
    ~MiddleSideFilter() override;

    /// One sample in each lane of `Lane` (a sample, or several in a vector of the core's vocabulary):
    /// what compute_block and a loop computing this filter with others make.
    template<Math::Vectors::Limit limit = Math::Vectors::Limit::saturate, class Lane = DataType>
    [[gnu::always_inline]] static Lane middle_of(Lane left, Lane right)
    {
      return Math::Vectors::limited<DataType, limit>(left + right);
    }
    template<Math::Vectors::Limit limit = Math::Vectors::Limit::saturate, class Lane = DataType>
    [[gnu::always_inline]] static Lane side_of(Lane left, Lane right)
    {
      return Math::Vectors::limited<DataType, limit>(left - right);
    }

  protected:
    void compute_block(int64_t size) override;
  };

  extern template class MiddleSideFilter<float>;
  extern template class MiddleSideFilter<double>;
}
