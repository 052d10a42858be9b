#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Adds its two inputs into one output.
  template<typename DataType>
  class SumFilter : public TypedBaseFilter<DataType>
  {
  public:
    SumFilter();
    ~SumFilter() override;

    /// One sample in each lane of `Lane` (a sample, or several in a vector of the core's vocabulary):
    /// what compute_block and a loop computing this filter with others make.
    template<class Lane = DataType>
    [[gnu::always_inline]] static Lane summed(Lane first, Lane second)
    {
      return first + second;
    }

  protected:
    void compute_block(int64_t size) override;
  };

  extern template class SumFilter<float>;
  extern template class SumFilter<double>;
}
