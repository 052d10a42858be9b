// The loops of the gain stage group (GainMixGroup), for each form: only the loops' shape is here, every
// step is the filters'.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/MathVectors.h"
#include "filters/ApplyGainFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel::GainMixLoops
{
  // One channel: gain, volume, mix. Every step at the widest vector of the file's instruction set, the
  // last samples one at a time; the gain's and the volume's outputs only when `stored`.
  template<typename DataType, Math::Vectors::Limit limit, bool stored>
  [[gnu::always_inline]] inline void gain_level_mix(const DataType* g, const DataType* x, const DataType* dry,
                                                    DataType* gained, DataType* leveled, DataType* out, int64_t size,
                                                    double level, double factor, double rest)
  {
    using namespace Math::Vectors;
    for_each_lane<Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
      const L a = ApplyGainFilter<DataType>::template applied<limit>(load<L>(g + i), load<L>(x + i));
      const L m = VolumeFilter<DataType>::template leveled<limit>(a, level);
      if constexpr(stored)
      {
        store(a, gained + i);
        store(m, leveled + i);
      }
      store(DryWetFilter<DataType>::template mixed<limit>(m, load<L>(dry + i), factor, rest), out + i);
    });
  }

  /// The audio the gains apply to: read from x1 and x2, or, through the way into middle/side (`through`),
  /// the middle and side of the left and right audio scaled by `gain`, as the way in's filters make them.
  template<typename DataType, Math::Vectors::Limit limit, bool through>
  struct Audio
  {
    const DataType *x1, *x2, *left, *right;
    double gain;

    /// Channel 0 (the middle) or 1 (the side) at frame i.
    template<int channel, class L>
    [[gnu::always_inline]] L at(int64_t i) const
    {
      using namespace Math::Vectors;
      if constexpr(!through)
        return load<L>((channel == 0 ? x1 : x2) + i);
      else
      {
        const L l = load<L>(left + i), r = load<L>(right + i);
        const L matrixed = channel == 0 ? MiddleSideFilter<DataType>::template middle_of<limit>(l, r)
                                        : MiddleSideFilter<DataType>::template side_of<limit>(l, r);
        return VolumeFilter<DataType>::template leveled<limit>(matrixed, gain);
      }
    }
  };

  // Both channels at once through the matrix: gains, volumes, middle/side back, scale, mix (only the mix's
  // outputs unless `stored`).
  template<typename DataType, Math::Vectors::Limit limit, bool stored, class Audio>
  [[gnu::always_inline]] inline void matrix_mix(const DataType* g1, const Audio& x, const DataType* g2,
                                                const DataType* dry1, const DataType* dry2,
                                                DataType* gained1, DataType* gained2, DataType* leveled1,
                                                DataType* leveled2, DataType* left, DataType* right,
                                                DataType* scaled_left, DataType* scaled_right, DataType* out1,
                                                DataType* out2, int64_t size, double level1, double level2,
                                                double scaling, double factor, double rest)
  {
    using namespace Math::Vectors;
    for_each_lane<Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
      const L a1 = ApplyGainFilter<DataType>::template applied<limit>(load<L>(g1 + i), x.template at<0, L>(i));
      const L a2 = ApplyGainFilter<DataType>::template applied<limit>(load<L>(g2 + i), x.template at<1, L>(i));
      const L m1 = VolumeFilter<DataType>::template leveled<limit>(a1, level1);
      const L m2 = VolumeFilter<DataType>::template leveled<limit>(a2, level2);
      const L l = MiddleSideFilter<DataType>::template middle_of<limit>(m1, m2);
      const L r = MiddleSideFilter<DataType>::template side_of<limit>(m1, m2);
      const L sl = VolumeFilter<DataType>::template leveled<limit>(l, scaling);
      const L sr = VolumeFilter<DataType>::template leveled<limit>(r, scaling);
      if constexpr(stored)
      {
        store(a1, gained1 + i);
        store(a2, gained2 + i);
        store(m1, leveled1 + i);
        store(m2, leveled2 + i);
        store(l, left + i);
        store(r, right + i);
        store(sl, scaled_left + i);
        store(sr, scaled_right + i);
      }
      store(DryWetFilter<DataType>::template mixed<limit>(sl, load<L>(dry1 + i), factor, rest), out1 + i);
      store(DryWetFilter<DataType>::template mixed<limit>(sr, load<L>(dry2 + i), factor, rest), out2 + i);
    });
  }

  // Sample 0 of every array the group reads and writes, and its factors; `left` and the three after
  // it are null without the matrix.
  template<typename DataType>
  struct MixArrays
  {
    const DataType *g1, *x1, *g2, *x2, *dry1, *dry2;
    DataType *gained1, *gained2, *leveled1, *leveled2, *left, *right, *scaled_left, *scaled_right, *out1, *out2;
    double level1, level2, scaling, factor, rest;
    // No result can leave the finite doubles (GainMixGroup::set_bounded), so the steps need not saturate.
    bool bounded;
    // Every member's outputs, or only the mix's and the gain's last samples (its history): nothing else
    // reads the others.
    bool stored;
    // With the matrix: the left and right audio whose way into middle/side, scaled by `way_in`, the loop
    // computes itself in place of reading x1 and x2 (null: it reads them).
    const DataType *left_in, *right_in;
    double way_in;
  };

  template<typename DataType, Math::Vectors::Limit limit, bool stored, bool through>
  [[gnu::always_inline]] inline void run_audio(const MixArrays<DataType>& a, int64_t size)
  {
    const Audio<DataType, limit, through> x{a.x1, a.x2, a.left_in, a.right_in, a.way_in};
    if(a.left != nullptr)
      matrix_mix<DataType, limit, stored>(a.g1, x, a.g2, a.dry1, a.dry2, a.gained1, a.gained2, a.leveled1,
                                          a.leveled2, a.left, a.right, a.scaled_left, a.scaled_right, a.out1, a.out2,
                                          size, a.level1, a.level2, a.scaling, a.factor, a.rest);
    else
    {
      gain_level_mix<DataType, limit, stored>(a.g1, a.x1, a.dry1, a.gained1, a.leveled1, a.out1, size, a.level1,
                                              a.factor, a.rest);
      gain_level_mix<DataType, limit, stored>(a.g2, a.x2, a.dry2, a.gained2, a.leveled2, a.out2, size, a.level2,
                                              a.factor, a.rest);
    }
    // The gain's last samples, its history, whatever else is left out.
    if constexpr(!stored)
    {
      if(size > 0)
      {
        a.gained1[size - 1] =
            ApplyGainFilter<DataType>::template applied<limit>(a.g1[size - 1], x.template at<0, DataType>(size - 1));
        a.gained2[size - 1] =
            ApplyGainFilter<DataType>::template applied<limit>(a.g2[size - 1], x.template at<1, DataType>(size - 1));
      }
    }
  }

  template<typename DataType, Math::Vectors::Limit limit, bool stored>
  [[gnu::always_inline]] inline void run_stored(const MixArrays<DataType>& a, int64_t size)
  {
    if(a.left != nullptr && a.left_in != nullptr)
      run_audio<DataType, limit, stored, true>(a, size);
    else
      run_audio<DataType, limit, stored, false>(a, size);
  }

  template<typename DataType, Math::Vectors::Limit limit>
  [[gnu::always_inline]] inline void run_limited(const MixArrays<DataType>& a, int64_t size)
  {
    if(a.stored)
      run_stored<DataType, limit, true>(a, size);
    else
      run_stored<DataType, limit, false>(a, size);
  }

  // The exact steps only where the owner vouches for the block's inputs (doubles only: a float product
  // can overflow where its double would not).
  template<typename DataType>
  [[gnu::always_inline]] inline void run(const MixArrays<DataType>& a, int64_t size)
  {
    if(std::is_same_v<DataType, double> && a.bounded)
      run_limited<DataType, Math::Vectors::Limit::exact>(a, size);
    else
      run_limited<DataType, Math::Vectors::Limit::saturate>(a, size);
  }

  /// The loops in the pairs form and the wide one.
  template<typename DataType>
  void run_pairs(const MixArrays<DataType>& a, int64_t size);
  template<typename DataType>
  void run_wide(const MixArrays<DataType>& a, int64_t size);
}
