/*
 * Turns two input channels into their sum and difference, one sample at a time.
 */
#include "filters/MiddleSideFilter.h"

namespace Sonel
{
  template<typename DataType>
  MiddleSideFilter<DataType>::MiddleSideFilter()
    : TypedBaseFilter<DataType>(2, 2)
  {
  }

  template<typename DataType>
  MiddleSideFilter<DataType>::~MiddleSideFilter() = default;

  template<typename DataType>
  void MiddleSideFilter<DataType>::compute_block(int64_t size)
  {
    // The restrict promise matters: middle[i] is stored before left[i] is read again for the side.
    // Sharing a buffer with left, inputs 3 and 1 would give side 3 instead of 2.
    const DataType* __restrict left = this->inputs[0];
    const DataType* __restrict right = this->inputs[1];
    DataType* __restrict middle = this->outputs[0];
    DataType* __restrict side = this->outputs[1];
#pragma GCC unroll 2
    for(int64_t i = 0; i < size; ++i)
    {
      middle[i] = middle_of(left[i], right[i]);
      side[i] = side_of(left[i], right[i]);
    }
  }

  template class MiddleSideFilter<float>;
  template class MiddleSideFilter<double>;
}
