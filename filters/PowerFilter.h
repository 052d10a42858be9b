#pragma once

#include <type_traits>

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Running power estimate per channel: y[i] = ((1 − m) × x) × x + m × y[i − 1].
  /// The previous output is kept as one sample of output history, so the estimate
  /// runs on across blocks and restarts from 0 after reconfigure().
  /// A sample whose term is not a number, infinite or beyond (1 − m) × max_power counts as
  /// silence: no input can leave the estimate non-finite.
  template<typename DataType>
  class PowerFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit PowerFilter(int nb_channels = 1);
    ~PowerFilter() override;

    /// Memory factor m in [0, 1); throws std::out_of_range otherwise and keeps the previous one.
    void set_memory(double memory);
    double get_memory() const;

    /// Bound of the estimate, far below the largest value of the sample type.
    static constexpr double max_power = std::is_same_v<DataType, float> ? 1e36 : 1e300;

  protected:
    void compute_block(int64_t size) override;

  private:
    double memory = 0.0;
  };

  extern template class PowerFilter<float>;
  extern template class PowerFilter<double>;
}
