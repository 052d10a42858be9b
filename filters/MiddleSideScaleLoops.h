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
  // last samples one at a time; the matrices' outputs only when `stored`, the first matrix and its scale
  // only with the `audio`.
  template<typename DataType, Math::Vectors::Limit limit, bool stored, bool audio>
  [[gnu::always_inline]] inline void run(const DataType* left1, const DataType* right1, const DataType* left2,
                                         const DataType* right2, DataType* middle1, DataType* side1, DataType* middle2,
                                         DataType* side2, DataType* scaled_middle1, DataType* scaled_side1,
                                         DataType* scaled_middle2, DataType* scaled_side2, int64_t size, double gain)
  {
    using namespace Math::Vectors;
    for_each_lane<Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
      // A matrix and its half of the scale.
      const auto way_in = [&](const DataType* left, const DataType* right, DataType* middle, DataType* side,
                              DataType* scaled_middle, DataType* scaled_side) __attribute__((always_inline)) {
        const L l = load<L>(left + i), r = load<L>(right + i);
        const L m = MiddleSideFilter<DataType>::template middle_of<limit>(l, r);
        const L s = MiddleSideFilter<DataType>::template side_of<limit>(l, r);
        if constexpr(stored)
        {
          store(m, middle + i);
          store(s, side + i);
        }
        store(VolumeFilter<DataType>::template leveled<limit>(m, gain), scaled_middle + i);
        store(VolumeFilter<DataType>::template leveled<limit>(s, gain), scaled_side + i);
      };
      if constexpr(audio)
        way_in(left1, right1, middle1, side1, scaled_middle1, scaled_side1);
      way_in(left2, right2, middle2, side2, scaled_middle2, scaled_side2);
    });
  }

  /// The loop over in[0..3] (both matrices' inputs) into out[0..7] (both matrices' outputs, then the
  /// scale's), in the pairs form and the wide one; `bounded`: no result can leave the finite doubles
  /// (MiddleSideScaleGroup::set_bounded), so the steps need not saturate; `stored`: the matrices' outputs
  /// are read outside the loop; `audio`: the first matrix and its scale are computed (else only the second).
  template<typename DataType>
  void run_pairs(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded, bool stored,
                 bool audio);
  template<typename DataType>
  void run_wide(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded, bool stored,
                bool audio);

  template<typename DataType, Math::Vectors::Limit limit, bool stored>
  [[gnu::always_inline]] inline void run_stored(const DataType* const* in, DataType* const* out, int64_t size,
                                                double gain, bool audio)
  {
    if(audio)
      run<DataType, limit, stored, true>(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5],
                                         out[6], out[7], size, gain);
    else
      run<DataType, limit, stored, false>(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5],
                                          out[6], out[7], size, gain);
  }

  template<typename DataType, Math::Vectors::Limit limit>
  [[gnu::always_inline]] inline void run_limited(const DataType* const* in, DataType* const* out, int64_t size,
                                                 double gain, bool stored, bool audio)
  {
    if(stored)
      run_stored<DataType, limit, true>(in, out, size, gain, audio);
    else
      run_stored<DataType, limit, false>(in, out, size, gain, audio);
  }

  /// The form's entry point.
  template<typename DataType>
  [[gnu::always_inline]] inline void run_arrays(const DataType* const* in, DataType* const* out, int64_t size, double gain,
                                                bool bounded, bool stored, bool audio)
  {
    using Math::Vectors::Limit;
    // Doubles only: a float sum can overflow where its double would not.
    if(std::is_same_v<DataType, double> && bounded)
      run_limited<DataType, Limit::exact>(in, out, size, gain, stored, audio);
    else
      run_limited<DataType, Limit::saturate>(in, out, size, gain, stored, audio);
  }
}
