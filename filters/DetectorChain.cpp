#include "filters/DetectorChain.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/WideLoops.h"

namespace Sonel
{
  template<typename DataType>
  struct DetectorChain<DataType>::Lane
  {
    const DataType* x;
    DataType* power_out;
    DataType* gain_out;
    DataType* smooth_out;
    typename PowerFilter<DataType>::Recursion power;
    typename GainFilter<DataType>::TableLookup lookup;
    typename AttackReleaseFilter<DataType>::Smoothing smooth;

    Lane(DetectorChain& chain, const typename GainFilter<DataType>::TableLookup& table)
      : x(chain.power.get_input_array(0)),
        power_out(chain.power.outputs[0]),
        gain_out(chain.curve.outputs[0]),
        smooth_out(chain.smoother.outputs[0]),
        power(chain.power.recursion(0)),
        lookup(table),
        smooth(chain.smoother.smoothing(0))
    {
    }

    void step(int64_t i)
    {
      const DataType p = power(x[i]);
      power_out[i] = p;
      const DataType g = lookup(p);
      gain_out[i] = g;
      smooth_out[i] = smooth(g);
    }
  };

  namespace
  {
    template<typename Lane>
    void run_pair(Lane& first, Lane& second, int64_t size)
    {
      for(int64_t i = 0; i < size; ++i)
      {
        first.step(i);
        second.step(i);
      }
    }

#if defined(__SSE2__)
    // Both sections in the two lanes of SSE2 registers, without a branch: each lane makes the
    // operations of the scalar steps in their order, so the bits are the same, while the
    // recursions of the two sections run side by side. With `vex` (compiled for AVX only), a
    // choice between two values is one blend.
    template<typename Lane, bool vex>
    class PairSse2
    {
    public:
      PairSse2(Lane& a, Lane& b)
        : a(a), b(b),
          memory(both(a.power.m, b.power.m)),
          keep(both(a.power.keep, b.power.keep)),
          largest_term(both(a.power.largest_term, b.power.largest_term)),
          inverse(both(a.lookup.inverse, b.lookup.inverse)),
          precision(both(a.lookup.precision, b.lookup.precision)),
          entries(both(a.lookup.entries, b.lookup.entries)),
          last(_mm_set_epi32(0, 0, static_cast<int32_t>(b.lookup.last), static_cast<int32_t>(a.lookup.last))),
          last_wide(both(a.lookup.last, b.lookup.last)),
          attack(both(a.smooth.attack, b.smooth.attack)),
          release(both(a.smooth.release, b.smooth.release)),
          attack_rest(both(1 - a.smooth.attack, 1 - b.smooth.attack)),
          release_rest(both(1 - a.smooth.release, 1 - b.smooth.release)),
          power(both(a.power.previous, b.power.previous)),
          smooth(both(a.smooth.previous, b.smooth.previous))
      {
      }

      [[gnu::always_inline]] __m128d next_power(int64_t i)
      {
        const __m128d x = _mm_loadh_pd(_mm_load_sd(a.x + i), b.x + i);
        __m128d term = _mm_mul_pd(_mm_mul_pd(keep, x), x);
        term = _mm_and_pd(_mm_cmple_pd(term, largest_term), term);
        power = _mm_add_pd(term, _mm_mul_pd(memory, power));
        store(power, a.power_out + i, b.power_out + i);
        return power;
      }

      /// The two table indices of p, in the two low 32-bit lanes.
      [[gnu::always_inline]] __m128i index(__m128d p) const
      {
        const __m128d v = _mm_mul_pd(precision, _mm_mul_pd(p, inverse));
        if constexpr(vex)
        {
          // The same comparisons written for the compiler, which makes the choice one blend. The last
          // index is exact as a double, so truncating it gives it back.
          const Mask inside = (v > _mm_set1_pd(-1)) & (v < entries);
          return _mm_cvttpd_epi32(inside ? v : last_wide);
        }
        const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-1)), _mm_cmplt_pd(v, entries));
        // The two 64-bit masks as the two low 32-bit lanes, beside the two truncated indices.
        const __m128i inside32 = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(3, 3, 2, 0));
        return _mm_or_si128(_mm_and_si128(inside32, _mm_cvttpd_epi32(v)), _mm_andnot_si128(inside32, last));
      }

      [[gnu::always_inline]] void next_smooth(__m128d gain, int64_t i)
      {
        // previous > x picks the release step; a NaN picks the attack one. Both steps are made
        // and one is kept, so that the choice is not in the recursion's path.
        const __m128d released = _mm_add_pd(_mm_mul_pd(release_rest, gain), _mm_mul_pd(release, smooth));
        const __m128d attacked = _mm_add_pd(_mm_mul_pd(attack_rest, gain), _mm_mul_pd(attack, smooth));
        if constexpr(vex)
        {
          const Mask falling = gain < smooth;
          smooth = falling ? released : attacked;
        }
        else
        {
          const __m128d falling = _mm_cmplt_pd(gain, smooth);
          smooth = _mm_or_pd(_mm_and_pd(falling, released), _mm_andnot_pd(falling, attacked));
        }
        store(smooth, a.smooth_out + i, b.smooth_out + i);
      }

    private:
      // A comparison's result in GCC's vector extensions.
      using Mask = int64_t __attribute__((vector_size(16)));
      static __m128d both(double of_a, double of_b) { return _mm_set_pd(of_b, of_a); }
      [[gnu::always_inline]] static void store(__m128d v, double* to_a, double* to_b)
      {
        _mm_store_sd(to_a, v);
        _mm_storeh_pd(to_b, v);
      }

      const Lane& a;
      const Lane& b;
      const __m128d memory, keep, largest_term, inverse, precision, entries;
      const __m128i last;
      const __m128d last_wide;
      const __m128d attack, release, attack_rest, release_rest;
      __m128d power, smooth;
    };

    // The table reads (of the lanes whose curve is on its table; the others' gains are already out)
    // and the smoothers of one stretch.
    template<bool reads_a, bool reads_b, typename Lane, bool vex>
    [[gnu::always_inline]] inline void smooth_pair_sse2(PairSse2<Lane, vex>& pair, Lane& a, Lane& b, const int32_t* indices,
                                                        int64_t start, int64_t end)
    {
#pragma GCC unroll 2
      for(int64_t i = start; i < end; ++i)
      {
        const int32_t* index = indices + 2 * (i - start);
        const double* gain_a = reads_a ? a.lookup.table + static_cast<uint32_t>(index[0]) : a.gain_out + i;
        const double* gain_b = reads_b ? b.lookup.table + static_cast<uint32_t>(index[1]) : b.gain_out + i;
        const __m128d gain = _mm_loadh_pd(_mm_load_sd(gain_a), gain_b);
        if constexpr(reads_a)
          _mm_store_sd(a.gain_out + i, gain);
        if constexpr(reads_b)
          _mm_storeh_pd(b.gain_out + i, gain);
        pair.next_smooth(gain, i);
      }
    }

    // The power recursions and their table indices run a stretch ahead of the table reads and the
    // smoothers: apart, each recursion overlaps its neighbours instead of waiting on the other. A
    // curve that refills takes its direct path in between (`direct`, on the stretch).
    template<bool reads_a, bool reads_b, bool vex, typename Lane, typename Direct>
    [[gnu::always_inline]] inline void run_pair_stretches(Lane& a, Lane& b, int64_t size, const Direct& direct)
    {
      constexpr int64_t stretch = 64;
      alignas(16) int32_t indices[2 * stretch];
      PairSse2<Lane, vex> pair(a, b);
      for(int64_t start = 0; start < size; start += stretch)
      {
        const int64_t end = std::min(size, start + stretch);
#pragma GCC unroll 2
        for(int64_t i = start; i < end; ++i)
        {
          int32_t* index = indices + 2 * (i - start);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(index), pair.index(pair.next_power(i)));
          // The entries the smoothers will read, asked for a stretch ahead: the indices sweep the
          // tables too widely for the caches to keep them.
          if constexpr(reads_a)
            __builtin_prefetch(a.lookup.table + static_cast<uint32_t>(index[0]));
          if constexpr(reads_b)
            __builtin_prefetch(b.lookup.table + static_cast<uint32_t>(index[1]));
        }
        direct(start, end - start);
        smooth_pair_sse2<reads_a, reads_b>(pair, a, b, indices, start, end);
      }
    }

#if defined(SONEL_WIDE_LOOPS)
    // The same operations in AVX's three-operand encoding, which saves the copies between registers,
    // with blends for the choices.
    template<bool reads_a, bool reads_b, typename Lane, typename Direct>
    SONEL_WIDE_CLONE void run_pair_vex(Lane& a, Lane& b, int64_t size, const Direct& direct)
    {
      run_pair_stretches<reads_a, reads_b, true>(a, b, size, direct);
    }
#endif

    template<bool reads_a, bool reads_b, typename Lane, typename Direct>
    void run_pair_sse2(Lane& a, Lane& b, int64_t size, const Direct& direct, [[maybe_unused]] bool wide)
    {
#if defined(SONEL_WIDE_LOOPS)
      if(wide)
        return run_pair_vex<reads_a, reads_b>(a, b, size, direct);
#endif
      run_pair_stretches<reads_a, reads_b, false>(a, b, size, direct);
    }
#endif
  }

  template<typename DataType>
  DetectorChain<DataType>::DetectorChain(PowerFilter<DataType>& power, GainFilter<DataType>& curve,
                                         AttackReleaseFilter<DataType>& smoother)
    : power(power), curve(curve), smoother(smoother), chain{&power, &curve, &smoother}, wide(wide_loops())
  {
  }

  template<typename DataType>
  bool DetectorChain<DataType>::single_channel() const
  {
    return power.get_nb_input_ports() == 1 && curve.get_nb_input_ports() == 1 && smoother.get_nb_input_ports() == 1 &&
           power.get_nb_output_ports() == 1 && curve.get_nb_output_ports() == 1 && smoother.get_nb_output_ports() == 1;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::compute_fused(int64_t size)
  {
    if(!single_channel())
      return false;
    const auto table = curve.begin_table_lookup();
    if(!table)
      return false;
    Lane lane(*this, *table);
    for(int64_t i = 0; i < size; ++i)
      lane.step(i);
    curve.end_table_lookup();
    return true;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::compute_fused_with(FusedChain& other, int64_t size)
  {
    auto& twin = static_cast<DetectorChain&>(other);
    if(!single_channel() || !twin.single_channel())
      return false;
    const auto table = curve.begin_table_lookup();
    const auto twin_table = twin.curve.begin_table_lookup();
    if(table && twin_table)
    {
      Lane first(*this, *table);
      Lane second(twin, *twin_table);
#if defined(__SSE2__)
      if constexpr(std::is_same_v<DataType, double>)
        run_pair_sse2<true, true>(first, second, size, [](int64_t, int64_t) {}, wide);
      else
#endif
        run_pair(first, second, size);
      twin.curve.end_table_lookup();
      curve.end_table_lookup();
      return true;
    }
#if defined(__SSE2__)
    if constexpr(std::is_same_v<DataType, double>)
    {
      // A curve refills: it takes its direct path between the paired recursions, as its own block
      // would, while a curve on its table is read in the smoothers' loop.
      const typename GainFilter<DataType>::TableLookup none{nullptr, 0, 0, 0, 0};
      Lane first(*this, table ? *table : none);
      Lane second(twin, twin_table ? *twin_table : none);
      const auto direct = [](GainFilter<DataType>& refilling, int64_t start, int64_t frames) {
        refilling.compute_gains(refilling.inputs[0] + start, refilling.outputs[0] + start, frames,
                                refilling.threshold_inverse.load(std::memory_order_relaxed));
      };
      const auto refills = [&](int64_t start, int64_t frames) {
        if(!table)
          direct(curve, start, frames);
        if(!twin_table)
          direct(twin.curve, start, frames);
      };
      if(table)
        run_pair_sse2<true, false>(first, second, size, refills, wide);
      else if(twin_table)
        run_pair_sse2<false, true>(first, second, size, refills, wide);
      else
        run_pair_sse2<false, false>(first, second, size, refills, wide);
      if(twin_table)
        twin.curve.end_table_lookup();
      if(table)
        curve.end_table_lookup();
      return true;
    }
#endif
    if(twin_table)
      twin.curve.end_table_lookup();
    if(table)
      curve.end_table_lookup();
    return false;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::pairs_with(const FusedChain& twin) const
  {
    const auto* other = dynamic_cast<const DetectorChain*>(&twin);
    return other != nullptr && other != this;
  }

  template class DetectorChain<float>;
  template class DetectorChain<double>;
}
