#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Running power estimate per channel: y[i] = ((1 − m) × x) × x + m × y[i − 1].
  /// The previous output is kept as one sample of output history, so the estimate
  /// runs on across blocks and restarts from 0 after reconfigure().
  template<typename DataType>
  class PowerFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit PowerFilter(int nb_channels = 1);
    ~PowerFilter() override;

    /// Memory factor m in [0, 1); throws std::out_of_range otherwise and keeps the previous one.
    void set_memory(double memory);
    double get_memory() const;

  protected:
    void compute_block(int64_t size) override;

  private:
    double memory = 0.0;
  };

  extern template class PowerFilter<float>;
  extern template class PowerFilter<double>;
}
