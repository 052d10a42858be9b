#include "filters/GainMixGroup.h"

namespace Sonel
{
  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, mix(mix), all{&gain, &volume1, &volume2, &mix}
  {
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::connected() const
  {
    if(gain.get_nb_input_ports() != 4 || gain.get_nb_output_ports() != 2 || mix.get_nb_input_ports() != 4 ||
       mix.get_nb_output_ports() != 2)
      return false;
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      const VolumeFilter<DataType>& volume = *volumes[static_cast<size_t>(channel)];
      const std::pair<BaseFilter*, int32_t> from_gain{&gain, channel};
      const std::pair<BaseFilter*, int32_t> from_volume{volumes[static_cast<size_t>(channel)], 0};
      if(volume.get_nb_input_ports() != 1 || volume.get_nb_output_ports() != 1 || volume.get_connection(0) != from_gain ||
         mix.get_connection(2 * channel) != from_volume)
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
        const DataType a = g[i] * x[i];
        gained[i] = a;
        const auto m = static_cast<DataType>(a * level);
        leveled[i] = m;
        out[i] = static_cast<DataType>(m * factor + dry[i] * rest);
      }
    }
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::compute_fused(int64_t size)
  {
    const double factor = mix.dry;
    const double rest = 1 - factor;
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
