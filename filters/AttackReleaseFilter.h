#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// One-pole smoother with two rates: the attack factor while the input is at or above the
  /// previous output (or either is NaN), the release factor while it is below.
  /// y[i] = (1 − k) × x + k × y[i − 1]; a factor is the weight of the previous output.
  template<typename DataType>
  class AttackReleaseFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit AttackReleaseFilter(int nb_channels = 1);
    ~AttackReleaseFilter() override;

    /// Factors in [0, 1]; throw std::out_of_range otherwise and keep the previous one.
    void set_attack(double attack);
    double get_attack() const;
    void set_release(double release);
    double get_release() const;

    /// One channel's smoothing, a sample at a time: what compute_block runs, and what a loop
    /// computing this filter together with others runs, to the same bits.
    struct Smoothing
    {
      double attack, release, previous;
      DataType operator()(DataType x)
      {
        const double xi = x;
        const double k = previous > xi ? release : attack;
        previous = static_cast<DataType>((1 - k) * xi + k * previous);
        return static_cast<DataType>(previous);
      }
    };
    /// The smoothing of a channel from its last output; valid once the block's outputs are prepared.
    Smoothing smoothing(int32_t channel) const
    {
      return {attack, release, this->outputs[static_cast<size_t>(channel)][-1]};
    }

  protected:
    // Computes this filter in one loop with the rest of a detector.
    template<typename>
    friend class DetectorChain;

    void compute_block(int64_t size) override;

  private:
    double attack = 1.0;
    double release = 1.0;
  };

  extern template class AttackReleaseFilter<float>;
  extern template class AttackReleaseFilter<double>;
}
