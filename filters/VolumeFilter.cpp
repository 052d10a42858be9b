/*
 * Scales every channel by one linear gain, which the setters store and compute_block applies
 * through leveled(), whose default limit saturates the result.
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
    // Divided by 20 because the ratio is one of amplitudes: 20 dB gives 10, 0 dB gives 1 and -20
    // dB gives 0.1.
    volume = Sonel::Math::exp10(volume_db / 20);
  }

  template<typename DataType>
  void VolumeFilter<DataType>::compute_block(int64_t size)
  {
    // Read once, so that all channels of a block get the same gain.
    const double gain = volume;
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      const DataType* in = this->inputs[channel];
      DataType* out = this->outputs[channel];
      Math::Vectors::for_each_lane<Math::Vectors::Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
        Math::Vectors::store(leveled(Math::Vectors::load<L>(in + i), gain), out + i);
      });
    }
  }

  template class VolumeFilter<float>;
  template class VolumeFilter<double>;
}
