#include "filters/GainMixGroup.h"

namespace Sonel
{
  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, mix(mix), all{&gain, &volume1, &volume2, &mix}, count(4)
  {
  }

  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, MiddleSideFilter<DataType>& matrix,
                                       VolumeFilter<DataType>& scale, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, matrix(&matrix), scale(&scale), mix(mix),
      all{&gain, &volume1, &volume2, &matrix, &scale, &mix}, count(6)
  {
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::connected() const
  {
    if(gain.get_nb_input_ports() != 4 || gain.get_nb_output_ports() != 2 || mix.get_nb_input_ports() != 4 ||
       mix.get_nb_output_ports() != 2)
      return false;
    if(matrix != nullptr && (scale->get_nb_input_ports() != 2 || scale->get_nb_output_ports() != 2))
      return false;
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      const VolumeFilter<DataType>& volume = *volumes[static_cast<size_t>(channel)];
      const std::pair<BaseFilter*, int32_t> from_gain{&gain, channel};
      const std::pair<BaseFilter*, int32_t> from_volume{volumes[static_cast<size_t>(channel)], 0};
      if(volume.get_nb_input_ports() != 1 || volume.get_nb_output_ports() != 1 || volume.get_connection(0) != from_gain)
        return false;
      if(matrix == nullptr)
      {
        if(mix.get_connection(2 * channel) != from_volume)
          return false;
        continue;
      }
      const std::pair<BaseFilter*, int32_t> from_matrix{matrix, channel};
      const std::pair<BaseFilter*, int32_t> from_scale{scale, channel};
      if(matrix->get_connection(channel) != from_volume || scale->get_connection(channel) != from_matrix ||
         mix.get_connection(2 * channel) != from_scale)
        return false;
    }
    return true;
  }

  namespace
  {
    template<typename DataType>
    void gain_level_mix(const DataType* __restrict g, const DataType* __restrict x, const DataType* __restrict dry,
                        DataType* __restrict gained, DataType* __restrict leveled, DataType* __restrict out, int64_t size,
                        double level, double factor, double rest)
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
    void matrix_mix(const DataType* __restrict g1, const DataType* __restrict x1, const DataType* __restrict g2,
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
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::compute_fused(int64_t size)
  {
    const double factor = mix.dry;
    const double rest = 1 - factor;
    if(matrix != nullptr)
    {
      matrix_mix(gain.inputs[0], gain.inputs[1], gain.inputs[2], gain.inputs[3], mix.inputs[1], mix.inputs[3],
                 gain.outputs[0], gain.outputs[1], volumes[0]->outputs[0], volumes[1]->outputs[0], matrix->outputs[0],
                 matrix->outputs[1], scale->outputs[0], scale->outputs[1], mix.outputs[0], mix.outputs[1], size,
                 volumes[0]->volume, volumes[1]->volume, scale->volume, factor, rest);
      return true;
    }
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      VolumeFilter<DataType>& volume = *volumes[static_cast<size_t>(channel)];
      gain_level_mix(gain.inputs[2 * channel], gain.inputs[2 * channel + 1], mix.inputs[2 * channel + 1],
                     gain.outputs[channel], volume.outputs[0], mix.outputs[channel], size, volume.volume, factor, rest);
    }
    return true;
  }

  template class GainMixGroup<float>;
  template class GainMixGroup<double>;
}
