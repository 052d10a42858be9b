// The loops of a section's detector (power estimate, table index and read, smoother), and of both
// sections side by side in the lanes of a pair: only the loop's shape is here, every step is the filters'.
#pragma once

#include <cstdint>

#include "core/MathVectors.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/DetectorChain.h"
#include "filters/GainFilter.h"
#include "filters/PowerFilter.h"

namespace Sonel::DetectorLoops
{
  /// One section's arrays and steps for one block.
  template<typename DataType>
  struct Section
  {
    const DataType* x;
    DataType* power_out;
    DataType* gain_out;
    DataType* smooth_out;
    typename PowerFilter<DataType>::template Recursion<> power;
    /// A null table: the curve refills, and its gains are found in gain_out before the smoother reads them.
    typename GainFilter<DataType>::TableLookup lookup;
    typename AttackReleaseFilter<DataType>::template Smoothing<> smooth;

    [[gnu::always_inline]] void step(int64_t i)
    {
      const auto p = static_cast<DataType>(power(x[i]));
      power_out[i] = p;
      const DataType g = lookup(p);
      gain_out[i] = g;
      smooth_out[i] = static_cast<DataType>(smooth(g));
    }
  };

  /// A chain's arrays and steps for this block, reading `table` (a null one while its curve refills).
  template<typename DataType>
  [[gnu::always_inline]] inline Section<DataType> section(DetectorChain<DataType>& chain,
                                                          const typename GainFilter<DataType>::TableLookup& table)
  {
    return {chain.power.get_input_array(0),
            chain.power.prepared_block().outputs[0],
            chain.curve.prepared_block().outputs[0],
            chain.smoother.prepared_block().outputs[0],
            chain.power.recursion(0),
            table,
            chain.smoother.smoothing(0)};
  }

  /// The direct path of the refilling curves over `frames` samples from `start`.
  struct Refill
  {
    void (*run)(const void* context, int64_t start, int64_t frames);
    const void* context;
  };

  /// Both sections of doubles side by side, in the pairs form and the wide one.
  void run_pairs(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill);
  void run_wide(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill);

  // Each lane makes the operations of the one-lane steps in their order, so the bits are the same, while
  // the recursions of the two sections overlap. The power recursions and their table indices run a
  // stretch ahead of the table reads and the smoothers: apart, each recursion overlaps its neighbours
  // instead of waiting on the other. A curve that refills takes its direct path in between, and its gains
  // are read from its output instead of its table.
  template<bool reads_a, bool reads_b>
  [[gnu::always_inline]] inline void stretches(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill)
  {
    using Math::Vectors::Pair;
    constexpr int64_t stretch = 64;
    int32_t indices[2 * stretch];
    auto power = PowerFilter<double>::Recursion<Pair>::side_by_side(a.power, b.power);
    const auto index = GainFilter<double>::TableIndex<Pair>::side_by_side(a.lookup.index, b.lookup.index);
    auto smooth = AttackReleaseFilter<double>::Smoothing<Pair>::side_by_side(a.smooth, b.smooth);
    for(int64_t start = 0; start < size; start += stretch)
    {
      const int64_t end = size - start < stretch ? size : start + stretch;
#pragma GCC unroll 2
      for(int64_t i = start; i < end; ++i)
      {
        const Pair p = power(Pair{a.x[i], b.x[i]});
        a.power_out[i] = p[0];
        b.power_out[i] = p[1];
        int32_t* at = indices + 2 * (i - start);
        const auto k = index(p);
        __builtin_memcpy(at, &k, sizeof(k));
        // The entries the smoothers will read, asked for a stretch ahead: the indices sweep the
        // tables too widely for the caches to keep them.
        if constexpr(reads_a)
          __builtin_prefetch(a.lookup.table + static_cast<uint32_t>(at[0]));
        if constexpr(reads_b)
          __builtin_prefetch(b.lookup.table + static_cast<uint32_t>(at[1]));
      }
      if constexpr(!reads_a || !reads_b)
        refill.run(refill.context, start, end - start);
#pragma GCC unroll 2
      for(int64_t i = start; i < end; ++i)
      {
        const int32_t* at = indices + 2 * (i - start);
        // Formed in a register and stored from it: two loads and two stores.
        const Pair gain = Math::Vectors::opaque(Pair{reads_a ? a.lookup.table[static_cast<uint32_t>(at[0])] : a.gain_out[i],
                                                     reads_b ? b.lookup.table[static_cast<uint32_t>(at[1])] : b.gain_out[i]});
        if constexpr(reads_a)
          a.gain_out[i] = gain[0];
        if constexpr(reads_b)
          b.gain_out[i] = gain[1];
        const Pair smoothed = smooth(gain);
        a.smooth_out[i] = smoothed[0];
        b.smooth_out[i] = smoothed[1];
      }
    }
  }

  /// The loop for the tables the two sections read; the form's entry point.
  [[gnu::always_inline]] inline void run(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill)
  {
    const bool reads_a = a.lookup.table != nullptr, reads_b = b.lookup.table != nullptr;
    if(reads_a && reads_b)
      stretches<true, true>(a, b, size, refill);
    else if(reads_a)
      stretches<true, false>(a, b, size, refill);
    else if(reads_b)
      stretches<false, true>(a, b, size, refill);
    else
      stretches<false, false>(a, b, size, refill);
  }
}
