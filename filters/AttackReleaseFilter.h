#pragma once

#include "core/MathVectors.h"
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

    /// One channel's smoothing, a sample at a time in each lane of `Lane` (a double, or channels side
    /// by side in a vector of the core's vocabulary): what compute_block runs, and what a loop computing
    /// this filter together with others runs, to the same bits.
    template<class Lane = double>
    struct Smoothing
    {
      Lane attack, release, attack_rest, release_rest, previous;

      [[gnu::always_inline]] Lane operator()(Lane x)
      {
        using namespace Math::Vectors;
        // previous > x picks the release step; a NaN picks the attack one. Both steps are made and one
        // is kept, so that the choice is not in the recursion's path.
        const Lane released = release_rest * x + release * previous;
        const Lane attacked = attack_rest * x + attack * previous;
        previous = rounded<DataType>(select(less(x, previous), released, attacked));
        return previous;
      }

      /// The smoothings of several channels, one per lane.
      template<class... One>
      [[gnu::always_inline]] static Smoothing side_by_side(const One&... one)
      {
        using Math::Vectors::lanes_of;
        return {lanes_of<Lane>(one.attack...), lanes_of<Lane>(one.release...), lanes_of<Lane>(one.attack_rest...),
                lanes_of<Lane>(one.release_rest...), lanes_of<Lane>(one.previous...)};
      }
    };
    /// The smoothing of a channel from its last output; valid once the block's outputs are prepared.
    Smoothing<> smoothing(int32_t channel) const
    {
      return smoothing_of(attack, release, this->outputs[static_cast<size_t>(channel)][-1]);
    }
    /// The smoothing of the factors `attack` and `release` from `previous`.
    static Smoothing<> smoothing_of(double attack, double release, double previous)
    {
      return {attack, release, 1 - attack, 1 - release, previous};
    }

  protected:
    void compute_block(int64_t size) override;

  private:
    double attack = 1.0;
    double release = 1.0;
  };

  extern template class AttackReleaseFilter<float>;
  extern template class AttackReleaseFilter<double>;
}
