/*
 * Multiplies sample by sample: an output depends only on the gain and audio at its own index, so a
 * block can be split into vector lanes.
 */
#include "filters/ApplyGainFilter.h"

namespace Sonel
{
  template<typename DataType>
  ApplyGainFilter<DataType>::ApplyGainFilter(int nb_channels)
    : TypedBaseFilter<DataType>(2 * nb_channels, nb_channels)
  {
    this->output_history = 1;
  }

  template<typename DataType>
  ApplyGainFilter<DataType>::~ApplyGainFilter() = default;

  template<typename DataType>
  void ApplyGainFilter<DataType>::compute_block(int64_t size)
  {
    for(int32_t channel = 0; channel < this->output_port_count; ++channel)
    {
      // Ports alternate gain and audio: channel 1 reads gain from port 2 and audio from port 3.
      const DataType* gain = this->inputs[2 * channel];
      const DataType* audio = this->inputs[2 * channel + 1];
      DataType* out = this->outputs[channel];
      // The body is instantiated per lane type L.
      Math::Vectors::for_each_lane<Math::Vectors::Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
        Math::Vectors::store(applied(Math::Vectors::load<L>(gain + i), Math::Vectors::load<L>(audio + i)), out + i);
      });
    }
  }

  template class ApplyGainFilter<float>;
  template class ApplyGainFilter<double>;
}
