/*
 * Blends pairs of input channels into half as many outputs, using one factor for the whole filter.
 * set_dry checks and stores that factor, and compute_block applies it to each pair, several
 * samples at a time where vectors allow.
 */
#include "filters/DryWetFilter.h"

#include <stdexcept>

namespace Sonel
{
  template<typename DataType>
  DryWetFilter<DataType>::DryWetFilter(int nb_channels)
    : TypedBaseFilter<DataType>(2 * nb_channels, nb_channels)
  {
  }

  template<typename DataType>
  DryWetFilter<DataType>::~DryWetFilter() = default;

  template<typename DataType>
  void DryWetFilter<DataType>::set_dry(double dry)
  {
    // Written so that NaN is refused as well.
    if(!(dry >= 0 && dry <= 1))
      throw std::out_of_range("Dry/wet must be a value between 0 and 1");
    this->dry = dry;
  }

  template<typename DataType>
  void DryWetFilter<DataType>::compute_block(int64_t size)
  {
    const double mix = dry;
    const double rest = 1 - mix;
    for(int32_t channel = 0; channel < this->output_port_count; ++channel)
    {
      const DataType* first = this->inputs[2 * channel];
      // Inputs are interleaved by pair: output 1 mixes inputs 2 and 3. With dry 0.25, samples 0.8
      // and 0.4 give 0.2 + 0.3 = 0.5.
      const DataType* second = this->inputs[2 * channel + 1];
      DataType* out = this->outputs[channel];
      Math::Vectors::for_each_lane<Math::Vectors::Widest, DataType>(size, [&]<class L>(int64_t i) __attribute__((always_inline)) {
        using Math::Vectors::load;
        Math::Vectors::store(mixed(load<L>(first + i), load<L>(second + i), mix, rest), out + i);
      });
    }
  }

  template class DryWetFilter<float>;
  template class DryWetFilter<double>;
}
