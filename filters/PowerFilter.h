#pragma once

#include <type_traits>

#include "core/MathVectors.h"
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
        // A term beyond this (a NaN, an infinity, a square that overflows) would stay in the
        // recursion for good; it counts as silence instead, so the estimate recovers by itself.
        // Below it the estimate stays below max_power, far from overflowing.
        const Lane square = (keep * x) * x;
        const Lane term = keep_where(less_equal(square, largest_term), square);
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
      const double keep = 1 - memory;
      return {memory, keep, keep * max_power, this->outputs[static_cast<size_t>(channel)][-1]};
    }

  protected:
    void compute_block(int64_t size) override;

  private:
    double memory = 0.0;
  };

  extern template class PowerFilter<float>;
  extern template class PowerFilter<double>;
}
