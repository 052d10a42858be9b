// The loop of the way into middle/side (MiddleSideScaleGroup), for each form: only the loop's shape is
// here, every step is the filters'.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/MathVectors.h"
#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel::MiddleSideScaleLoops
{
  // Both matrices and the scale of their outputs, at the widest vector of the file's instruction set, the
  // last samples one at a time; the matrices' outputs only when `stored`.
  template<typename DataType, Math::Vectors::Limit limit, bool stored>
  [[gnu::always_inline]] inline void run(const DataType* left1, const DataType* right1, const DataType* left2,
                                         const DataType* right2, DataType* middle1, DataType* side1, DataType* middle2,
                                         DataType* side2, DataType* scaled_middle1, DataType* scaled_side1,
                                         DataType* scaled_middle2, DataType* scaled_side2, int64_t size, double gain)
  {
    using namespace Math::Vectors;
    for_each_lane<Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
      const L l1 = load<L>(left1 + i), r1 = load<L>(right1 + i), l2 = load<L>(left2 + i), r2 = load<L>(right2 + i);
      const L m1 = MiddleSideFilter<DataType>::template middle_of<limit>(l1, r1);
      const L s1 = MiddleSideFilter<DataType>::template side_of<limit>(l1, r1);
      const L m2 = MiddleSideFilter<DataType>::template middle_of<limit>(l2, r2);
      const L s2 = MiddleSideFilter<DataType>::template side_of<limit>(l2, r2);
      if constexpr(stored)
      {
        store(m1, middle1 + i);
        store(s1, side1 + i);
        store(m2, middle2 + i);
        store(s2, side2 + i);
      }
      store(VolumeFilter<DataType>::template leveled<limit>(m1, gain), scaled_middle1 + i);
      store(VolumeFilter<DataType>::template leveled<limit>(s1, gain), scaled_side1 + i);
      store(VolumeFilter<DataType>::template leveled<limit>(m2, gain), scaled_middle2 + i);
      store(VolumeFilter<DataType>::template leveled<limit>(s2, gain), scaled_side2 + i);
    });
  }

  /// The loop over in[0..3] (both matrices' inputs) into out[0..7] (both matrices' outputs, then the
  /// scale's), in the pairs form and the wide one; `bounded`: no result can leave the finite doubles
  /// (MiddleSideScaleGroup::set_bounded), so the steps need not saturate; `stored`: the matrices' outputs
  /// are read outside the loop.
  template<typename DataType>
  void run_pairs(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded, bool stored);
  template<typename DataType>
  void run_wide(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded, bool stored);

  template<typename DataType, Math::Vectors::Limit limit>
  [[gnu::always_inline]] inline void run_limited(const DataType* const* in, DataType* const* out, int64_t size,
                                                 double gain, bool stored)
  {
    if(stored)
      run<DataType, limit, true>(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5], out[6],
                                 out[7], size, gain);
    else
      run<DataType, limit, false>(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5], out[6],
                                  out[7], size, gain);
  }

  /// The form's entry point.
  template<typename DataType>
  [[gnu::always_inline]] inline void run_arrays(const DataType* const* in, DataType* const* out, int64_t size, double gain,
                                                bool bounded, bool stored)
  {
    using Math::Vectors::Limit;
    // Doubles only: a float sum can overflow where its double would not.
    if(std::is_same_v<DataType, double> && bounded)
      run_limited<DataType, Limit::exact>(in, out, size, gain, stored);
    else
      run_limited<DataType, Limit::saturate>(in, out, size, gain, stored);
  }
}
