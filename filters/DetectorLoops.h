// The loops of a section's detector (power estimate, table index and read, smoother), of both sections
// side by side in the lanes of a pair, and of the linked detection (both power estimates in a pair, their
// sum, one curve and one smoother): only the loops' shape is here, every step is the filters'.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/MathVectors.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/DetectorChain.h"
#include "filters/GainFilter.h"
#include "filters/PowerFilter.h"
#include "filters/SumFilter.h"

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

  /// The direct path of up to two refilling curves (a null one is on its table) over a stretch, as a
  /// Refill's context: each curve from its input to its output.
  struct DirectPaths
  {
    GainFilter<double>* curves[2];

    static void run(const void* context, int64_t start, int64_t frames)
    {
      for(GainFilter<double>* curve : static_cast<const DirectPaths*>(context)->curves)
      {
        if(curve != nullptr)
          curve->compute_gains(curve->get_input_array(0) + start, curve->prepared_block().outputs[0] + start, frames,
                               curve->get_threshold_inverse());
      }
    }
  };

  /// Both sections of doubles side by side, in the pairs form and the wide one; `stored`: the powers and
  /// the gains are read outside the loop, which otherwise stores only each power's last sample (its state).
  void run_pairs(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill, bool stored);
  void run_wide(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill, bool stored);

  /// The two shapes of the detectors' loops, over the per-frame steps `ahead(i, slot)` (the power
  /// recursions and table indices, kept in a slot of `frames` slots) and `behind(i, slot)` (the table reads
  /// or the direct path's gains, and the smoothers). Reading the tables, ahead runs `lead` frames before
  /// behind in the same loop: the power recursions and the smoothers overlap instead of waiting for each
  /// other, and each table entry is asked for `lead` frames before it is read (the indices sweep the tables
  /// too widely for the caches to keep them).
  template<int64_t frames, class Ahead, class Behind>
  [[gnu::always_inline]] inline void led(int64_t size, const Ahead& ahead, const Behind& behind)
  {
    static_assert((frames & (frames - 1)) == 0);
    // The first and last `lead` frames overlap nothing: a short block leads by less (an eighth of it, a quarter
    // of the slots at least), a long one by every slot.
    const int64_t lead = std::min(size, std::clamp(size / 8, frames / 4, frames));
    for(int64_t i = 0; i < lead; ++i)
      ahead(i, i);
    int64_t i = 0;
    // Behind reads its slot before ahead fills it again.
    for(; i + lead < size; ++i)
    {
      behind(i, i & (frames - 1));
      ahead(i + lead, (i + lead) & (frames - 1));
    }
    for(; i < size; ++i)
      behind(i, i & (frames - 1));
  }

  /// While a curve refills: stretches of `frames`, each one's direct path of the refilling curves (which reads
  /// the powers ahead wrote and writes the gains behind reads) once ahead is done with it, then behind over it
  /// in the same loop as ahead over the next one, so that the recursions overlap as in led. Ahead's slots are
  /// the 2 × frames of both stretches.
  template<int64_t frames, class Ahead, class Behind>
  [[gnu::always_inline]] inline void stretched(int64_t size, const Ahead& ahead, const Refill& refill, const Behind& behind)
  {
    static_assert((frames & (frames - 1)) == 0);
    constexpr int64_t mask = 2 * frames - 1;
    const int64_t first = size < frames ? size : frames;
    for(int64_t i = 0; i < first; ++i)
      ahead(i, i);
    for(int64_t start = 0; start < size; start += frames)
    {
      const int64_t end = size - start < frames ? size : start + frames;
      refill.run(refill.context, start, end - start);
      const int64_t led_end = size - frames < end ? size - frames : end;
      int64_t i = start;
      for(; i < led_end; ++i)
      {
        behind(i, i & mask);
        ahead(i + frames, (i + frames) & mask);
      }
      for(; i < end; ++i)
        behind(i, i & mask);
    }
  }

  /// How far ahead the power recursions run at most: the index slots a loop keeps. Far enough for a prefetched
  /// entry to come in time, and short: the first and last frames of a block, as many as that, overlap nothing.
  constexpr int64_t slots = 16;
  /// The stretch while a curve refills: a whole chunk of its direct path's lanes, whose steps each overlap
  /// that many frames; it keeps twice as many slots.
  constexpr int64_t refill_stretch = 64;
  constexpr int64_t most_slots = slots > 2 * refill_stretch ? slots : 2 * refill_stretch;

  /// A detector loop's shape: led while its curves read their tables, else in stretches around the direct
  /// paths; then, where the powers were not stored, the last one of each recursion (the next block's state).
  template<bool reads, bool stored, class Ahead, class Behind>
  [[gnu::always_inline]] inline void shaped(int64_t size, const Ahead& ahead, const Refill& refill, const Behind& behind,
                                            const Math::Vectors::Pair& last_powers, double* power_a, double* power_b)
  {
    if constexpr(reads)
      led<slots>(size, ahead, behind);
    else
      stretched<refill_stretch>(size, ahead, refill, behind);
    if constexpr(!stored)
    {
      if(size > 0)
      {
        power_a[size - 1] = last_powers[0];
        power_b[size - 1] = last_powers[1];
      }
    }
  }

  // Each lane makes the operations of the one-lane steps in their order, so the bits are the same, while
  // the recursions of the two sections overlap. A curve that refills takes its direct path between the
  // recursions, and its gains are read from its output instead of its table (the direct path reads the
  // powers there, so a refilling section stores them whatever `stored` says).
  template<bool reads_a, bool reads_b, bool stored = true>
  [[gnu::always_inline]] inline void sections(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill)
  {
    using Math::Vectors::Pair;
    int32_t indices[2 * most_slots];
    auto power = PowerFilter<double>::Recursion<Pair>::side_by_side(a.power, b.power);
    const auto index = GainFilter<double>::TableIndex<Pair>::side_by_side(a.lookup.index, b.lookup.index);
    auto smooth = AttackReleaseFilter<double>::Smoothing<Pair>::side_by_side(a.smooth, b.smooth);
    const auto ahead = [&](int64_t i, int64_t slot) __attribute__((always_inline)) {
      const Pair p = power(Pair{a.x[i], b.x[i]});
      if constexpr(stored || !reads_a)
        a.power_out[i] = p[0];
      if constexpr(stored || !reads_b)
        b.power_out[i] = p[1];
      int32_t* at = indices + 2 * slot;
      const auto k = index(p);
      __builtin_memcpy(at, &k, sizeof(k));
      if constexpr(reads_a)
        __builtin_prefetch(a.lookup.table + static_cast<uint32_t>(at[0]));
      if constexpr(reads_b)
        __builtin_prefetch(b.lookup.table + static_cast<uint32_t>(at[1]));
    };
    const auto behind = [&](int64_t i, int64_t slot) __attribute__((always_inline)) {
      const int32_t* at = indices + 2 * slot;
      // Formed in a register and stored from it: two loads and two stores.
      const Pair gain = Math::Vectors::opaque(Pair{reads_a ? a.lookup.table[static_cast<uint32_t>(at[0])] : a.gain_out[i],
                                                   reads_b ? b.lookup.table[static_cast<uint32_t>(at[1])] : b.gain_out[i]});
      if constexpr(reads_a && stored)
        a.gain_out[i] = gain[0];
      if constexpr(reads_b && stored)
        b.gain_out[i] = gain[1];
      const Pair smoothed = smooth(gain);
      a.smooth_out[i] = smoothed[0];
      b.smooth_out[i] = smoothed[1];
    };
    shaped<reads_a && reads_b, stored>(size, ahead, refill, behind, power.previous, a.power_out, b.power_out);
  }

  /// The loop for the tables the two sections read; the form's entry point.
  [[gnu::always_inline]] inline void run(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill,
                                         bool stored)
  {
    const bool reads_a = a.lookup.table != nullptr, reads_b = b.lookup.table != nullptr;
    if(reads_a && reads_b && !stored)
      sections<true, true, false>(a, b, size, refill);
    else if(reads_a && reads_b)
      sections<true, true>(a, b, size, refill);
    else if(reads_a)
      sections<true, false>(a, b, size, refill);
    else if(reads_b)
      sections<false, true>(a, b, size, refill);
    else
      sections<false, false>(a, b, size, refill);
  }

  /// The linked detection's arrays and steps for one block.
  template<typename DataType>
  struct Linked
  {
    const DataType* x1;
    const DataType* x2;
    DataType* power1_out;
    DataType* power2_out;
    DataType* sum_out;
    DataType* gain_out;
    DataType* smooth_out;
    typename PowerFilter<DataType>::template Recursion<> power1, power2;
    /// A null table: the curve refills, and its gains are found in gain_out before the smoother reads them.
    typename GainFilter<DataType>::TableLookup lookup;
    typename AttackReleaseFilter<DataType>::template Smoothing<> smooth;

    /// One sample, a lane at a time, reading the table.
    [[gnu::always_inline]] void step(int64_t i)
    {
      const auto p1 = static_cast<DataType>(power1(x1[i]));
      const auto p2 = static_cast<DataType>(power2(x2[i]));
      power1_out[i] = p1;
      power2_out[i] = p2;
      const DataType sum = SumFilter<DataType>::summed(p1, p2);
      sum_out[i] = sum;
      const DataType g = lookup(sum);
      gain_out[i] = g;
      smooth_out[i] = static_cast<DataType>(smooth(g));
    }
  };

  /// The linked detection of doubles, in the pairs form and the wide one; `stored` as for the sections, the
  /// sum's too.
  void run_linked_pairs(Linked<double>& l, int64_t size, const Refill& refill, bool stored);
  void run_linked_wide(Linked<double>& l, int64_t size, const Refill& refill, bool stored);

  // As the sections': the two power recursions side by side, then their sum and its table index, ahead of
  // the table read (or the refilling curve's gain) and the smoother.
  template<bool reads, bool stored = true>
  [[gnu::always_inline]] inline void linked(Linked<double>& l, int64_t size, const Refill& refill)
  {
    using Math::Vectors::Pair;
    int32_t indices[most_slots];
    auto power = PowerFilter<double>::Recursion<Pair>::side_by_side(l.power1, l.power2);
    const auto index = l.lookup.index;
    auto smooth = l.smooth;
    const auto ahead = [&](int64_t i, int64_t slot) __attribute__((always_inline)) {
      const Pair p = power(Pair{l.x1[i], l.x2[i]});
      const double sum = SumFilter<double>::summed(p[0], p[1]);
      if constexpr(stored || !reads)
      {
        l.power1_out[i] = p[0];
        l.power2_out[i] = p[1];
        l.sum_out[i] = sum;
      }
      indices[slot] = index(sum);
      if constexpr(reads)
        __builtin_prefetch(l.lookup.table + static_cast<uint32_t>(indices[slot]));
    };
    const auto behind = [&](int64_t i, int64_t slot) __attribute__((always_inline)) {
      const double gain = reads ? l.lookup.table[static_cast<uint32_t>(indices[slot])] : l.gain_out[i];
      if constexpr(reads && stored)
        l.gain_out[i] = gain;
      l.smooth_out[i] = smooth(gain);
    };
    shaped<reads, stored>(size, ahead, refill, behind, power.previous, l.power1_out, l.power2_out);
  }

  /// The loop for whether the curve reads its table; the form's entry point.
  [[gnu::always_inline]] inline void run_linked(Linked<double>& l, int64_t size, const Refill& refill, bool stored)
  {
    if(l.lookup.table != nullptr && !stored)
      linked<true, false>(l, size, refill);
    else if(l.lookup.table != nullptr)
      linked<true>(l, size, refill);
    else
      linked<false>(l, size, refill);
  }
}
