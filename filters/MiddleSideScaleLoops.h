// The loop of the way into middle/side (MiddleSideScaleGroup), for each form: only the loop's shape is
// here, every step is the filters'.
#pragma once

#include <cstdint>

#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel::MiddleSideScaleLoops
{
  // Plain restrict parameters: the vectoriser trusts them where it would not trust copies.
  template<typename DataType>
  [[gnu::always_inline]] inline void run(
      const DataType* __restrict left1, const DataType* __restrict right1, const DataType* __restrict left2,
      const DataType* __restrict right2, DataType* __restrict middle1, DataType* __restrict side1,
      DataType* __restrict middle2, DataType* __restrict side2, DataType* __restrict scaled_middle1,
      DataType* __restrict scaled_side1, DataType* __restrict scaled_middle2, DataType* __restrict scaled_side2,
      int64_t size, double gain)
  {
#pragma GCC unroll 2
    for(int64_t i = 0; i < size; ++i)
    {
      const DataType m1 = MiddleSideFilter<DataType>::middle_of(left1[i], right1[i]);
      const DataType s1 = MiddleSideFilter<DataType>::side_of(left1[i], right1[i]);
      const DataType m2 = MiddleSideFilter<DataType>::middle_of(left2[i], right2[i]);
      const DataType s2 = MiddleSideFilter<DataType>::side_of(left2[i], right2[i]);
      middle1[i] = m1;
      side1[i] = s1;
      middle2[i] = m2;
      side2[i] = s2;
      scaled_middle1[i] = VolumeFilter<DataType>::leveled(m1, gain);
      scaled_side1[i] = VolumeFilter<DataType>::leveled(s1, gain);
      scaled_middle2[i] = VolumeFilter<DataType>::leveled(m2, gain);
      scaled_side2[i] = VolumeFilter<DataType>::leveled(s2, gain);
    }
  }

  /// The loop over in[0..3] (both matrices' inputs) into out[0..7] (both matrices' outputs, then the
  /// scale's), in the pairs form and the wide one (each a loop the compiler vectorises for its form).
  template<typename DataType>
  void run_pairs(const DataType* const* in, DataType* const* out, int64_t size, double gain);
  template<typename DataType>
  void run_wide(const DataType* const* in, DataType* const* out, int64_t size, double gain);

  /// The form's entry point.
  template<typename DataType>
  [[gnu::always_inline]] inline void run_arrays(const DataType* const* in, DataType* const* out, int64_t size, double gain)
  {
    run(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], size, gain);
  }
}
