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
    const DataType* left = this->inputs[0];
    const DataType* right = this->inputs[1];
    DataType* middle = this->outputs[0];
    DataType* side = this->outputs[1];
    for(int64_t i = 0; i < size; ++i)
    {
      middle[i] = left[i] + right[i];
      side[i] = left[i] - right[i];
    }
  }

  template class MiddleSideFilter<float>;
  template class MiddleSideFilter<double>;
}
