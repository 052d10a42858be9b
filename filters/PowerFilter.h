#pragma once

#include <type_traits>

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Running power estimate per channel: y[i] = ((1 − m) × x) × x + m × y[i − 1].
  /// The previous output is kept as one sample of output history, so the estimate
  /// runs on across blocks and restarts from 0 after reconfigure().
  /// A term beyond (1 − m) × max_power (an infinity, or a square that overflows, included) counts as
  /// that bound, so a louder sample never reads quieter; a NaN counts as silence. No input can leave the
  /// estimate non-finite, and the estimate never exceeds max_power.
  template<typename DataType>
  class PowerFilter : public TypedBaseFilter<DataType>
  {
  public:
    explicit PowerFilter(int nb_channels = 1);
    ~PowerFilter() override;

    /// Memory factor m in [0, 1); throws std::out_of_range otherwise and keeps the previous one.
    void set_memory(double memory);
    double get_memory() const;

    /// Bound of the estimate: a power 100 dB above full scale (samples of 1e5). Far below the largest
    /// value of either sample type, and near enough that the estimate falls back from it as from a loud
    /// passage: 2.3 RMS time constants per decade, 0.3 s down to -40 dB at 10 ms.
    static constexpr double max_power = 1e10;

    /// One channel's recursion, a sample at a time in each lane of `Lane` (a double, or channels side
    /// by side in a vector of the core's vocabulary): what compute_block runs, and what a loop computing
    /// this filter together with others runs, to the same bits.
    template<class Lane = double>
    struct Recursion
    {
      Lane m, keep, largest_term, previous;

      [[gnu::always_inline]] Lane operator()(Lane x)
      {
        using namespace Math::Vectors;
        // A term beyond this (an infinity, a square that overflows) counts as this, so the detector
        // reads the loudest it can register and recovers as from any loud passage; a NaN would stay in
        // the recursion for good and counts as silence: the smaller of the bound and a NaN is the NaN, the
        // larger of it and 0 is 0 (a min and a max; the square is never -0).
        const Lane square = (keep * x) * x;
        const Lane term = larger(smaller(largest_term, square), splat<Lane>(0.0));
        previous = rounded<DataType>(term + m * previous);
        return previous;
      }

      /// The recursions of several channels, one per lane.
      template<class... One>
      [[gnu::always_inline]] static Recursion side_by_side(const One&... one)
      {
        using Math::Vectors::lanes_of;
        return {lanes_of<Lane>(one.m...), lanes_of<Lane>(one.keep...), lanes_of<Lane>(one.largest_term...),
                lanes_of<Lane>(one.previous...)};
      }
    };
    /// The recursion of a channel from its last output; valid once the block's outputs are prepared.
    Recursion<> recursion(int32_t channel) const
    {
      return recursion_of(memory, this->outputs[static_cast<size_t>(channel)][-1]);
    }
    /// The recursion of memory factor m from `previous`.
    static Recursion<> recursion_of(double m, double previous)
    {
      const double keep = 1 - m;
      return {m, keep, keep * max_power, previous};
    }

  protected:
    void compute_block(int64_t size) override;

  private:
    double memory = 0.0;
  };

  extern template class PowerFilter<float>;
  extern template class PowerFilter<double>;
}
