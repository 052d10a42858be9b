/*
 * Multiplies the channels by a single gain held as a linear factor; decibels are converted once,
 * when set, so the loop does one multiplication per sample.
 */
#include "filters/VolumeFilter.h"

#include "core/Math.h"

namespace Sonel
{
  template<typename DataType>
  VolumeFilter<DataType>::VolumeFilter(int nb_channels)
    : TypedBaseFilter<DataType>(nb_channels, nb_channels)
  {
  }

  template<typename DataType>
  VolumeFilter<DataType>::~VolumeFilter() = default;

  template<typename DataType>
  void VolumeFilter<DataType>::set_volume(double volume)
  {
    this->volume = volume;
  }

  template<typename DataType>
  void VolumeFilter<DataType>::set_volume_db(double volume_db)
  {
    // 20 dB gives 10^(20 / 20) = 10, 0 dB gives 1 and -20 dB gives 0.1.
    volume = Sonel::Math::exp10(volume_db / 20);
  }

  template<typename DataType>
  double VolumeFilter<DataType>::get_volume() const
  {
    return volume;
  }

  template<typename DataType>
  void VolumeFilter<DataType>::compute_block(int64_t size)
  {
    // Read once, so all channels of the block use the same gain.
    const double gain = volume;
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      const DataType* __restrict in = this->inputs[channel];
      DataType* __restrict out = this->outputs[channel];
#pragma GCC unroll 2
      for(int64_t i = 0; i < size; ++i)
        out[i] = leveled(in[i], gain);
    }
  }

  template class VolumeFilter<float>;
  template class VolumeFilter<double>;
}
