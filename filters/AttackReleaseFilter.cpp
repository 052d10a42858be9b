/*
 * Smooths each channel by a recursion on its own last output, so samples must run in order. The
 * setters check and store the factors; compute_block copies them into a Smoothing per channel.
 */
#include "filters/AttackReleaseFilter.h"

#include <stdexcept>

namespace Sonel
{
  template<typename DataType>
  AttackReleaseFilter<DataType>::AttackReleaseFilter(int nb_channels)
    : TypedBaseFilter<DataType>(nb_channels, nb_channels)
  {
    // smoothing() reads the output at index -1, so the previous block's last sample has to stay in
    // front of the new block.
    this->output_history = 1;
  }

  template<typename DataType>
  AttackReleaseFilter<DataType>::~AttackReleaseFilter() = default;

  template<typename DataType>
  void AttackReleaseFilter<DataType>::set_attack(double attack)
  {
    // NaN fails both comparisons of the upper check, so it is refused there.
    if(attack < 0)
      throw std::out_of_range("Attack factor must be positive value");
    // Both bounds are allowed: 0 follows a finite input at once, 1 holds the previous output.
    if(!(attack <= 1))
      throw std::out_of_range("Attack factor must be less than 1");
    this->attack = attack;
  }

  template<typename DataType>
  double AttackReleaseFilter<DataType>::get_attack() const
  {
    return attack;
  }

  template<typename DataType>
  void AttackReleaseFilter<DataType>::set_release(double release)
  {
    // As in set_attack, NaN passes this test and is refused by the next.
    if(release < 0)
      throw std::out_of_range("Release factor must be positive value");
    if(!(release <= 1))
      throw std::out_of_range("Release factor must be less than 1");
    this->release = release;
  }

  template<typename DataType>
  double AttackReleaseFilter<DataType>::get_release() const
  {
    return release;
  }

  template<typename DataType>
  void AttackReleaseFilter<DataType>::compute_block(int64_t size)
  {
    // The factors are loaded once per block and the previous output stays in a register.
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      // With attack 0.9, a previous output of 0 and a steady input of 1, the outputs start at 0.1,
      // then 0.19.
      Smoothing<> smooth = smoothing(channel);
      const DataType* x = this->inputs[channel];
      DataType* y = this->outputs[channel];
      for(int64_t i = 0; i < size; ++i)
        y[i] = static_cast<DataType>(smooth(x[i]));
    }
  }

  template class AttackReleaseFilter<float>;
  template class AttackReleaseFilter<double>;
}
