/*
 * Declares a two-input adder whose bodies stay in the source file; the extern templates leave the
 * float and double instantiations to it.
 */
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

  protected:
    void compute_block(int64_t size) override;
  };

  extern template class SumFilter<float>;
  extern template class SumFilter<double>;
}
