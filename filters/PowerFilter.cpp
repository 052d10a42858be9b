/*
 * Keeps a running power per channel, whose only state between blocks is the last output sample.
 * compute_block() starts a Recursion from that sample and the memory factor, then steps it through
 * the block.
 */
#include "filters/PowerFilter.h"

#include <stdexcept>

namespace Sonel
{
  template<typename DataType>
  PowerFilter<DataType>::PowerFilter(int nb_channels)
    : TypedBaseFilter<DataType>(nb_channels, nb_channels)
  {
    // Makes outputs[channel][-1] readable, which recursion() starts from.
    this->output_history = 1;
  }

  template<typename DataType>
  PowerFilter<DataType>::~PowerFilter() = default;

  template<typename DataType>
  void PowerFilter<DataType>::set_memory(double memory)
  {
    // Written so that NaN is refused as well.
    if(!(memory >= 0 && memory < 1))
      throw std::out_of_range("Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
    this->memory = memory;
  }

  template<typename DataType>
  double PowerFilter<DataType>::get_memory() const
  {
    return memory;
  }

  template<typename DataType>
  void PowerFilter<DataType>::compute_block(int64_t size)
  {
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      // A local copy carries the state within the block. With memory 0.5 and a previous output of
      // 0, inputs 2 and 2 give 2, then 3.
      Recursion<> power = recursion(channel);
      const DataType* x = this->inputs[channel];
      DataType* y = this->outputs[channel];
      // The recursion has already rounded its state to DataType, so the stored sample equals it
      // and the next block continues exactly from there.
      for(int64_t i = 0; i < size; ++i)
        y[i] = static_cast<DataType>(power(x[i]));
    }
  }

  template class PowerFilter<float>;
  template class PowerFilter<double>;
}
