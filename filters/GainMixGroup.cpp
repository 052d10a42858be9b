/*
 * Runs the gain, level and dry/wet stages of two channels in one pass over the samples, optionally
 * with a middle/side matrix and a scaling step before the mix. connected() checks that the
 * filters' ports are wired the way the loops assume. compute_fused() then gathers port pointers
 * and factors into a MixArrays and hands it to one of two wrappers around the same loops, chosen
 * by a flag stored at construction. It does not check the wiring itself, so it relies on
 * connected() holding for the current connections. The arithmetic comes from the filters' own
 * static functions, which keeps each formula in one place.
 */
#include "filters/GainMixGroup.h"

#include "core/WideLoops.h"

namespace Sonel
{
  // Only four of the six slots of `all` are filled here; the last two stay null, and count = 4
  // keeps members() from handing them out.
  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, mix(mix), all{&gain, &volume1, &volume2, &mix}, count(4),
      wide(wide_loops())
  {
  }

  // Inside the initialisers `matrix` and `scale` name the reference parameters, not the pointer
  // members, so `all` receives the filters' own addresses.
  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, MiddleSideFilter<DataType>& matrix,
                                       VolumeFilter<DataType>& scale, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, matrix(&matrix), scale(&scale), mix(mix),
      all{&gain, &volume1, &volume2, &matrix, &scale, &mix}, count(6), wide(wide_loops())
  {
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::connected() const
  {
    // Port counts come first, so that the connection queries below only ask for ports that exist.
    // Gain and mix both take their inputs in pairs, two per channel.
    if(gain.get_nb_input_ports() != 4 || gain.get_nb_output_ports() != 2 || mix.get_nb_input_ports() != 4 ||
       mix.get_nb_output_ports() != 2)
      return false;
    // The matrix needs no such check, since its constructor fixes it at two inputs and two
    // outputs.
    if(matrix != nullptr && (scale->get_nb_input_ports() != 2 || scale->get_nb_output_ports() != 2))
      return false;
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      const VolumeFilter<DataType>& volume = *volumes[static_cast<size_t>(channel)];
      const std::pair<BaseFilter*, int32_t> from_gain{&gain, channel};
      const std::pair<BaseFilter*, int32_t> from_volume{volumes[static_cast<size_t>(channel)], 0};
      // Each volume must be mono and fed by the gain output of its own channel; swapped volumes
      // fail here.
      if(volume.get_nb_input_ports() != 1 || volume.get_nb_output_ports() != 1 || volume.get_connection(0) != from_gain)
        return false;
      if(matrix == nullptr)
      {
        // The first input of channel c's pair is port 2c, so ports 0 and 2 are compared. Ports 1
        // and 3 carry the dry signal, which may come from anywhere and is not checked.
        if(mix.get_connection(2 * channel) != from_volume)
          return false;
        continue;
      }
      const std::pair<BaseFilter*, int32_t> from_matrix{matrix, channel};
      const std::pair<BaseFilter*, int32_t> from_scale{scale, channel};
      // The whole path is followed for each channel: for channel 1, matrix input 1 comes from the
      // second volume, scale input 1 from matrix output 1, and mix input 2 from scale output 1.
      if(matrix->get_connection(channel) != from_volume || scale->get_connection(channel) != from_matrix ||
         mix.get_connection(2 * channel) != from_scale)
        return false;
    }
    return true;
  }

  namespace
  {
    // One channel without the matrix. The restrict qualifiers are a promise by the caller: no
    // array written here may overlap another one used in the loop.
    template<typename DataType>
    [[gnu::always_inline]] inline void gain_level_mix(const DataType* __restrict g, const DataType* __restrict x,
                                                      const DataType* __restrict dry, DataType* __restrict gained,
                                                      DataType* __restrict leveled, DataType* __restrict out,
                                                      int64_t size, double level, double factor, double rest)
    {
#pragma GCC unroll 2
      for(int64_t i = 0; i < size; ++i)
      {
        // Each stage's result is held as DataType, not double, so with float samples it is rounded
        // at the same points as when it passes through a buffer between separate filters.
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
        // Both matrix outputs need both channels' levelled samples at the same index, which is why
        // this path cannot be split into one loop per channel.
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

    // Forced inline so that the loop bodies end up inside each calling wrapper and are compiled
    // with that wrapper's function attributes.
    template<typename DataType>
    [[gnu::always_inline]] inline void mix_loops(const MixArrays<DataType>& a, int64_t size)
    {
      // `left` stands for the whole matrix path: when it is set, the other three matrix and scale
      // pointers must be set too.
      if(a.left != nullptr)
      {
        matrix_mix(a.g1, a.x1, a.g2, a.x2, a.dry1, a.dry2, a.gained1, a.gained2, a.leveled1, a.leveled2, a.left, a.right,
                   a.scaled_left, a.scaled_right, a.out1, a.out2, size, a.level1, a.level2, a.scaling, a.factor, a.rest);
        return;
      }
      // Without the matrix the channels are independent, so each gets its own pass with its own
      // level and the shared mix factors.
      gain_level_mix(a.g1, a.x1, a.dry1, a.gained1, a.leveled1, a.out1, size, a.level1, a.factor, a.rest);
      gain_level_mix(a.g2, a.x2, a.dry2, a.gained2, a.leveled2, a.out2, size, a.level2, a.factor, a.rest);
    }

    template<typename DataType>
    void mix_pairs(const MixArrays<DataType>& a, int64_t size)
    {
      mix_loops(a, size);
    }

#if defined(SONEL_WIDE_LOOPS)
    template<typename DataType>
    SONEL_WIDE_CLONE void mix_quads(const MixArrays<DataType>& a, int64_t size)
    {
      mix_loops(a, size);
    }
#endif
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::compute_fused(int64_t size)
  {
    // Filled by position, so the order must follow the declaration of MixArrays exactly. Mix
    // inputs 1 and 3 are the dry signals. The four nulls and the scaling of 1 describe the path
    // without a matrix. Settings are read once here, so one call uses the same factors throughout;
    // a mix.dry of 0.25 gives factor 0.25 and rest 0.75.
    MixArrays<DataType> a{gain.inputs[0], gain.inputs[1], gain.inputs[2], gain.inputs[3], mix.inputs[1], mix.inputs[3],
                          gain.outputs[0], gain.outputs[1], volumes[0]->outputs[0], volumes[1]->outputs[0], nullptr,
                          nullptr, nullptr, nullptr, mix.outputs[0], mix.outputs[1], volumes[0]->volume,
                          volumes[1]->volume, 1, mix.dry, 1 - mix.dry};
    // The constructors set matrix and scale together, so testing one is enough before using both.
    if(matrix != nullptr)
    {
      a.left = matrix->outputs[0];
      a.right = matrix->outputs[1];
      a.scaled_left = scale->outputs[0];
      a.scaled_right = scale->outputs[1];
      a.scaling = scale->volume;
    }
#if defined(SONEL_WIDE_LOOPS)
    if(wide)
    {
      mix_quads(a, size);
      return true;
    }
#endif
    mix_pairs(a, size);
    return true;
  }

  template class GainMixGroup<float>;
  template class GainMixGroup<double>;
}
