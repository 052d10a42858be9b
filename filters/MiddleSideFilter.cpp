/*
 * Turns a left and a right channel into their saturated sum and difference, through the same
 * middle_of and side_of that the fused loops call.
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
    const DataType* left = this->inputs[0];
    const DataType* right = this->inputs[1];
    DataType* middle = this->outputs[0];
    DataType* side = this->outputs[1];
    Math::Vectors::for_each_lane<Math::Vectors::Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
      using namespace Math::Vectors;
      // Both inputs are loaded before either store, so the side is still made from the original
      // left if an output shares its array. Left 3 and right 1 give middle 4 and side 2.
      const L l = load<L>(left + i), r = load<L>(right + i);
      store(middle_of(l, r), middle + i);
      store(side_of(l, r), side + i);
    });
  }

  template class MiddleSideFilter<float>;
  template class MiddleSideFilter<double>;
}
