// The loops of the gain stage group (GainMixGroup), for each form: only the loops' shape is here, every
// step is the filters'.
#pragma once

#include <cstdint>

#include "filters/ApplyGainFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel::GainMixLoops
{
  template<typename DataType>
  [[gnu::always_inline]] inline void gain_level_mix(const DataType* __restrict g, const DataType* __restrict x,
                                                    const DataType* __restrict dry, DataType* __restrict gained,
                                                    DataType* __restrict leveled, DataType* __restrict out,
                                                    int64_t size, double level, double factor, double rest)
  {
#pragma GCC unroll 2
    for(int64_t i = 0; i < size; ++i)
    {
      const DataType a = ApplyGainFilter<DataType>::applied(g[i], x[i]);
      gained[i] = a;
      const DataType m = VolumeFilter<DataType>::leveled(a, level);
      leveled[i] = m;
      out[i] = DryWetFilter<DataType>::mixed(m, dry[i], factor, rest);
    }
  }

  // Both channels at once through the matrix: gains, volumes, middle/side back, scale, mix.
  // Plain restrict parameters: the vectoriser trusts them where it would not trust copies.
  template<typename DataType>
  [[gnu::always_inline]] inline void matrix_mix(
      const DataType* __restrict g1, const DataType* __restrict x1, const DataType* __restrict g2,
      const DataType* __restrict x2, const DataType* __restrict dry1, const DataType* __restrict dry2,
      DataType* __restrict gained1, DataType* __restrict gained2, DataType* __restrict leveled1,
      DataType* __restrict leveled2, DataType* __restrict left, DataType* __restrict right,
      DataType* __restrict scaled_left, DataType* __restrict scaled_right, DataType* __restrict out1,
      DataType* __restrict out2, int64_t size, double level1, double level2, double scaling, double factor,
      double rest)
  {
#pragma GCC unroll 2
    for(int64_t i = 0; i < size; ++i)
    {
      const DataType a1 = ApplyGainFilter<DataType>::applied(g1[i], x1[i]);
      const DataType a2 = ApplyGainFilter<DataType>::applied(g2[i], x2[i]);
      gained1[i] = a1;
      gained2[i] = a2;
      const DataType m1 = VolumeFilter<DataType>::leveled(a1, level1);
      const DataType m2 = VolumeFilter<DataType>::leveled(a2, level2);
      leveled1[i] = m1;
      leveled2[i] = m2;
      const DataType l = MiddleSideFilter<DataType>::middle_of(m1, m2);
      const DataType r = MiddleSideFilter<DataType>::side_of(m1, m2);
      left[i] = l;
      right[i] = r;
      const DataType sl = VolumeFilter<DataType>::leveled(l, scaling);
      const DataType sr = VolumeFilter<DataType>::leveled(r, scaling);
      scaled_left[i] = sl;
      scaled_right[i] = sr;
      out1[i] = DryWetFilter<DataType>::mixed(sl, dry1[i], factor, rest);
      out2[i] = DryWetFilter<DataType>::mixed(sr, dry2[i], factor, rest);
    }
  }

  // Sample 0 of every array the group reads and writes, and its factors; `left` and the three after
  // it are null without the matrix.
  template<typename DataType>
  struct MixArrays
  {
    const DataType *g1, *x1, *g2, *x2, *dry1, *dry2;
    DataType *gained1, *gained2, *leveled1, *leveled2, *left, *right, *scaled_left, *scaled_right, *out1, *out2;
    double level1, level2, scaling, factor, rest;
  };

  template<typename DataType>
  [[gnu::always_inline]] inline void run(const MixArrays<DataType>& a, int64_t size)
  {
    if(a.left != nullptr)
    {
      matrix_mix(a.g1, a.x1, a.g2, a.x2, a.dry1, a.dry2, a.gained1, a.gained2, a.leveled1, a.leveled2, a.left, a.right,
                 a.scaled_left, a.scaled_right, a.out1, a.out2, size, a.level1, a.level2, a.scaling, a.factor, a.rest);
      return;
    }
    gain_level_mix(a.g1, a.x1, a.dry1, a.gained1, a.leveled1, a.out1, size, a.level1, a.factor, a.rest);
    gain_level_mix(a.g2, a.x2, a.dry2, a.gained2, a.leveled2, a.out2, size, a.level2, a.factor, a.rest);
  }

  /// The loops in the pairs form and the wide one (each a loop the compiler vectorises for its form).
  template<typename DataType>
  void run_pairs(const MixArrays<DataType>& a, int64_t size);
  template<typename DataType>
  void run_wide(const MixArrays<DataType>& a, int64_t size);
}
