/*
 * Adds two input signals sample by sample into one output, with the template instantiated for
 * float and double.
 */
#include "filters/SumFilter.h"

namespace Sonel
{
  template<typename DataType>
  SumFilter<DataType>::SumFilter()
    : TypedBaseFilter<DataType>(2, 1)
  {
  }

  template<typename DataType>
  SumFilter<DataType>::~SumFilter() = default;

  template<typename DataType>
  void SumFilter<DataType>::compute_block(int64_t size)
  {
    // The restricted pointers promise that the output shares no memory with an input.
    const DataType* __restrict first = this->inputs[0];
    const DataType* __restrict second = this->inputs[1];
    DataType* __restrict out = this->outputs[0];
#pragma GCC unroll 2
    for(int64_t i = 0; i < size; ++i)
      out[i] = summed(first[i], second[i]);
  }

  template class SumFilter<float>;
  template class SumFilter<double>;
}
