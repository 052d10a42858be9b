/*
 * Multiplies each audio channel by its own gain signal, sample by sample, with no state of its own
 * between blocks.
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
      // Inputs come in pairs: channel 1 reads ports 2 and 3. The restrict promise holds because
      // output arrays never overlap the arrays read.
      const DataType* __restrict gain = this->inputs[2 * channel];
      const DataType* __restrict audio = this->inputs[2 * channel + 1];
      DataType* __restrict out = this->outputs[channel];
#pragma GCC unroll 2
      for(int64_t i = 0; i < size; ++i)
        out[i] = applied(gain[i], audio[i]);
    }
  }

  template class ApplyGainFilter<float>;
  template class ApplyGainFilter<double>;
}
