// The core's vector vocabulary: two doubles at a time (SSE2 on x86, NEON on aarch64, plain lanes
// elsewhere), or four where a file is built for AVX2, with the same operations in the same order in every
// case, and the one-lane forms of the same operations on a double, so that a per-sample step is written
// once over its lane type. Every lane of every width gets the same bits. Intrinsics appear here only.
//
// The elementary functions below work on arrays of vectors: log10 gives the bits of Sonel::Math::log10;
// the exponentials are within 0.6 units in the last place of the exact value, which costs less than the
// bits of their one-value functions. Each works on an array, one short step over all of it before the
// next: the vectors of a step are independent, so the processor overlaps many of them, where one vector
// at a time would wait on its own chain of operations.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace Sonel::Math::Vectors
{
  using Pair = double __attribute__((vector_size(16)));
  using PairBits = unsigned long long __attribute__((vector_size(16)));
  using PairIndices = int32_t __attribute__((vector_size(8)));
  using PairFloats = float __attribute__((vector_size(8)));
  using Quad = double __attribute__((vector_size(32)));
  using QuadBits = unsigned long long __attribute__((vector_size(32)));
  using QuadIndices = int32_t __attribute__((vector_size(16)));
  using QuadFloats = float __attribute__((vector_size(16)));

  template<class V> struct LaneTypes;
  template<> struct LaneTypes<double>
  {
    using bits = bool;
    using indices = int32_t;
    using floats = float;
  };
  template<> struct LaneTypes<Pair>
  {
    using bits = PairBits;
    using indices = PairIndices;
    using floats = PairFloats;
  };
  template<> struct LaneTypes<Quad>
  {
    using bits = QuadBits;
    using indices = QuadIndices;
    using floats = QuadFloats;
  };
#if defined(__AVX2__)
  /// The widest vector of the instruction set a file is built for: what a wide form runs on.
  using Widest = Quad;
#else
  using Widest = Pair;
#endif

  template<class V> constexpr int lanes = sizeof(V) / sizeof(double);
  /// Lane masks: all ones where a comparison holds (never for NaN), all zeros elsewhere; a bool for a double.
  template<class V> using Bits = typename LaneTypes<V>::bits;
  /// Whole numbers of 32 bits, one per lane.
  template<class V> using Indices = typename LaneTypes<V>::indices;
  /// Floats, one per lane.
  template<class V> using Floats = typename LaneTypes<V>::floats;

  /// x in every lane (x - 0 is x itself, -0 included).
  template<class V> [[gnu::always_inline]] inline V splat(double x)
  {
    return x - V{};
  }

  /// The lanes of a vector from one value each, lane 0 first (a double from one value).
  template<class V, class... Values> [[gnu::always_inline]] inline V lanes_of(Values... values)
  {
    static_assert(sizeof...(Values) == lanes<V>);
    return V{static_cast<double>(values)...};
  }

  /// x rounded to the precision of a sample type and held as before (x itself for doubles and vectors of them).
  template<typename Sample, class V> [[gnu::always_inline]] inline V rounded(V x)
  {
    if constexpr(std::is_same_v<Sample, float>)
      return static_cast<float>(x);
    else
      return x;
  }

  /// The lanes of a vector (or a sample) from from[0] to from[lanes - 1].
  template<class V, class T> [[gnu::always_inline]] inline V load(const T* from)
  {
    static_assert(sizeof(V) % sizeof(T) == 0);
    V v;
    __builtin_memcpy(&v, from, sizeof(V));
    return v;
  }

  /// The lanes of v into to[0] to to[lanes - 1] (doubles, or floats, or whole numbers).
  template<class V, class T> [[gnu::always_inline]] inline void store(const V& v, T* to)
  {
    static_assert(sizeof(V) % sizeof(T) == 0);
    __builtin_memcpy(to, &v, sizeof(V));
  }

  /// x, hidden from the compiler's constant folding: a loop then keeps it in a register or reads it
  /// whole from memory, where it would otherwise rebuild it from a scalar in every iteration.
  template<class V> [[gnu::always_inline]] inline V opaque(V x)
  {
#if defined(__SSE2__)
    asm("" : "+x"(x));
#elif defined(__aarch64__)
    asm("" : "+w"(x));
#endif
    return x;
  }

  // The one-lane forms.
  [[gnu::always_inline]] inline double sqrt(double x)
  {
    return std::sqrt(x);
  }
  template<int predicate> [[gnu::always_inline]] inline bool compare(double a, double b)
  {
    return predicate == 0 ? a < b : predicate == 1 ? a <= b : a == b;
  }
  [[gnu::always_inline]] inline bool all(bool mask)
  {
    return mask;
  }
  [[gnu::always_inline]] inline double select(bool mask, double a, double b)
  {
    return mask ? a : b;
  }
  [[gnu::always_inline]] inline double keep_where(bool mask, double a)
  {
    return mask ? a : 0.0;
  }
  /// Truncated towards zero, for values that fit.
  [[gnu::always_inline]] inline int32_t truncate(double x)
  {
    return static_cast<int32_t>(x);
  }
  /// Rounded to the nearest float (a finite value beyond the float range becomes an infinity).
  [[gnu::always_inline]] inline float narrow(double x)
  {
    return static_cast<float>(x);
  }
  /// Whole numbers of 32 bits as doubles (exact), the lanes' type named.
  template<class V> [[gnu::always_inline]] inline V widened(const Indices<V>& whole)
  {
    if constexpr(std::is_same_v<V, double>)
      return static_cast<double>(whole);
    else
      return __builtin_convertvector(whole, V);
  }

#if defined(__SSE2__)
  [[gnu::always_inline]] inline Pair sqrt(const Pair& x)
  {
    return std::bit_cast<Pair>(_mm_sqrt_pd(std::bit_cast<__m128d>(x)));
  }
  template<int predicate> [[gnu::always_inline]] inline PairBits compare(const Pair& a, const Pair& b)
  {
    const __m128d x = std::bit_cast<__m128d>(a), y = std::bit_cast<__m128d>(b);
    if constexpr(predicate == 0)
      return std::bit_cast<PairBits>(_mm_cmplt_pd(x, y));
    else if constexpr(predicate == 1)
      return std::bit_cast<PairBits>(_mm_cmple_pd(x, y));
    else
      return std::bit_cast<PairBits>(_mm_cmpeq_pd(x, y));
  }
  [[gnu::always_inline]] inline bool all(const PairBits& mask)
  {
    return _mm_movemask_pd(std::bit_cast<__m128d>(mask)) == 3;
  }
  [[gnu::always_inline]] inline PairIndices truncate(const Pair& x)
  {
    const __m128i whole = _mm_cvttpd_epi32(std::bit_cast<__m128d>(x));
    PairIndices low;
    __builtin_memcpy(&low, &whole, sizeof(low));
    return low;
  }
#elif defined(__aarch64__)
  // NEON: the same operations, each one instruction (or two for the truncation to 32 bits).
  [[gnu::always_inline]] inline Pair sqrt(const Pair& x)
  {
    return std::bit_cast<Pair>(vsqrtq_f64(std::bit_cast<float64x2_t>(x)));
  }
  template<int predicate> [[gnu::always_inline]] inline PairBits compare(const Pair& a, const Pair& b)
  {
    if constexpr(predicate == 0)
      return std::bit_cast<PairBits>(a < b);
    else if constexpr(predicate == 1)
      return std::bit_cast<PairBits>(a <= b);
    else
      return std::bit_cast<PairBits>(a == b);
  }
  [[gnu::always_inline]] inline bool all(const PairBits& mask)
  {
    return (mask[0] & mask[1]) != 0;
  }
  [[gnu::always_inline]] inline PairIndices truncate(const Pair& x)
  {
    return std::bit_cast<PairIndices>(vmovn_s64(vcvtq_s64_f64(std::bit_cast<float64x2_t>(x))));
  }
#else
  // Other processors: the same operations one lane at a time.
  [[gnu::always_inline]] inline Pair sqrt(const Pair& x)
  {
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
  }
  template<int predicate> [[gnu::always_inline]] inline PairBits compare(const Pair& a, const Pair& b)
  {
    PairBits mask{};
    for(int lane = 0; lane < 2; ++lane)
      mask[lane] = compare<predicate>(a[lane], b[lane]) ? ~0ull : 0ull;
    return mask;
  }
  [[gnu::always_inline]] inline bool all(const PairBits& mask)
  {
    return (mask[0] & mask[1]) != 0;
  }
  [[gnu::always_inline]] inline PairIndices truncate(const Pair& x)
  {
    return PairIndices{static_cast<int32_t>(x[0]), static_cast<int32_t>(x[1])};
  }
#endif
  [[gnu::always_inline]] inline PairFloats narrow(const Pair& x)
  {
    return __builtin_convertvector(x, PairFloats);
  }

#if defined(__AVX2__)
  [[gnu::always_inline]] inline Quad sqrt(const Quad& x)
  {
    return std::bit_cast<Quad>(_mm256_sqrt_pd(std::bit_cast<__m256d>(x)));
  }
  template<int predicate> [[gnu::always_inline]] inline QuadBits compare(const Quad& a, const Quad& b)
  {
    constexpr int code = predicate == 0 ? _CMP_LT_OQ : predicate == 1 ? _CMP_LE_OQ : _CMP_EQ_OQ;
    return std::bit_cast<QuadBits>(_mm256_cmp_pd(std::bit_cast<__m256d>(a), std::bit_cast<__m256d>(b), code));
  }
  [[gnu::always_inline]] inline bool all(const QuadBits& mask)
  {
    return _mm256_movemask_pd(std::bit_cast<__m256d>(mask)) == 15;
  }
  [[gnu::always_inline]] inline QuadIndices truncate(const Quad& x)
  {
    return __builtin_convertvector(x, QuadIndices);
  }
  [[gnu::always_inline]] inline QuadFloats narrow(const Quad& x)
  {
    return __builtin_convertvector(x, QuadFloats);
  }
#endif

  template<class V> [[gnu::always_inline]] inline Bits<V> less(const V& a, const V& b)
  {
    return compare<0>(a, b);
  }
  /// Where both masks hold, without a branch for one lane either.
  template<class M> [[gnu::always_inline]] inline M both(const M& a, const M& b)
  {
    if constexpr(std::is_same_v<M, bool>)
      return (static_cast<int>(a) & static_cast<int>(b)) != 0;
    else
      return a & b;
  }
  template<class V> [[gnu::always_inline]] inline Bits<V> less_equal(const V& a, const V& b)
  {
    return compare<1>(a, b);
  }
  template<class V> [[gnu::always_inline]] inline Bits<V> equal(const V& a, const V& b)
  {
    return compare<2>(a, b);
  }

  template<class V> [[gnu::always_inline]] inline V abs(const V& x)
  {
    return std::bit_cast<V>(std::bit_cast<Bits<V>>(x) & 0x7fffffffffffffffull);
  }

  /// a where the mask is set, b elsewhere: one blend where the processor has them.
  template<class V> [[gnu::always_inline]] inline V select(const Bits<V>& mask, const V& a, const V& b)
  {
#if defined(__AVX__)
    if constexpr(lanes<V> == 4)
      return std::bit_cast<V>(_mm256_blendv_pd(std::bit_cast<__m256d>(b), std::bit_cast<__m256d>(a),
                                               std::bit_cast<__m256d>(mask)));
#endif
#if defined(__SSE4_1__)
    if constexpr(lanes<V> == 2)
      return std::bit_cast<V>(_mm_blendv_pd(std::bit_cast<__m128d>(b), std::bit_cast<__m128d>(a),
                                            std::bit_cast<__m128d>(mask)));
#elif defined(__aarch64__)
    if constexpr(lanes<V> == 2)
      return std::bit_cast<V>(vbslq_f64(std::bit_cast<uint64x2_t>(mask), std::bit_cast<float64x2_t>(a),
                                        std::bit_cast<float64x2_t>(b)));
#endif
    return std::bit_cast<V>((std::bit_cast<Bits<V>>(a) & mask) | (std::bit_cast<Bits<V>>(b) & ~mask));
  }

  namespace Detail
  {
    /// x86's minimum (a where a < b, b elsewhere) or maximum (a where b < a): b where either is a NaN.
    /// One instruction on x86, written out for one lane (the compilers may make it a branch); a compare
    /// and a select elsewhere (NEON's minimum and maximum answer a NaN).
    template<bool maximum, class V> [[gnu::always_inline]] inline V min_or_max(const V& a, const V& b)
    {
      if constexpr(std::is_same_v<V, double>)
      {
#if defined(__AVX__)
        double result;
        if constexpr(maximum)
          asm("vmaxsd %2, %1, %0" : "=x"(result) : "x"(a), "x"(b));
        else
          asm("vminsd %2, %1, %0" : "=x"(result) : "x"(a), "x"(b));
        return result;
#elif defined(__SSE2__)
        double result = a;
        if constexpr(maximum)
          asm("maxsd %1, %0" : "+x"(result) : "x"(b));
        else
          asm("minsd %1, %0" : "+x"(result) : "x"(b));
        return result;
#endif
      }
#if defined(__AVX__)
      if constexpr(lanes<V> == 4)
      {
        const __m256d x = std::bit_cast<__m256d>(a), y = std::bit_cast<__m256d>(b);
        return std::bit_cast<V>(maximum ? _mm256_max_pd(x, y) : _mm256_min_pd(x, y));
      }
#endif
#if defined(__SSE2__)
      if constexpr(lanes<V> == 2)
      {
        const __m128d x = std::bit_cast<__m128d>(a), y = std::bit_cast<__m128d>(b);
        return std::bit_cast<V>(maximum ? _mm_max_pd(x, y) : _mm_min_pd(x, y));
      }
#endif
      return select(maximum ? less(b, a) : less(a, b), a, b);
    }
  }

  /// a where a < b, b elsewhere (a NaN in either gives b).
  template<class V> [[gnu::always_inline]] inline V smaller(const V& a, const V& b)
  {
    return Detail::min_or_max<false>(a, b);
  }
  /// a where b < a, b elsewhere (a NaN in either gives b).
  template<class V> [[gnu::always_inline]] inline V larger(const V& a, const V& b)
  {
    return Detail::min_or_max<true>(a, b);
  }

  /// x limited to [low, high], a NaN passing as it is (low where x < low, then high where high < x).
  template<class V> [[gnu::always_inline]] inline V clamp(const V& x, const V& low, const V& high)
  {
    return smaller(high, larger(low, x));
  }

  /// How a step limits its result: `saturate` as `saturated` does, for any input; `exact` leaves it as it
  /// is, for a caller that knows no result can leave the finite values (the doubles of a block of finite
  /// 32-bit samples through bounded gains), where saturating would give the same bits.
  enum class Limit
  {
    saturate,
    exact
  };

  /// x limited to the finite values of a sample type: a result too large for it (an infinity) saturates
  /// at its largest value, sign kept (so that a later product with 0 gives 0, not NaN), a NaN passes,
  /// everything else keeps its bits. On the bits, an infinity less one is the largest finite value: an
  /// integer compare and add, which vectorise without blends.
  template<typename Sample, class V> [[gnu::always_inline]] inline V saturated(const V& x)
  {
    if constexpr(std::is_same_v<V, float>)
    {
      const uint32_t bits = std::bit_cast<uint32_t>(x);
      return std::bit_cast<float>(bits - static_cast<uint32_t>((bits << 1) == 0xFF000000u));
    }
    else if constexpr(std::is_same_v<Sample, float>)
    {
      constexpr double largest = std::numeric_limits<float>::max();
      return clamp(x, splat<V>(-largest), splat<V>(largest));
    }
    else if constexpr(std::is_same_v<V, double>)
    {
      const uint64_t bits = std::bit_cast<uint64_t>(x);
      return std::bit_cast<double>(bits - static_cast<uint64_t>((bits << 1) == 0xFFE0000000000000ull));
    }
    else
    {
      // Vectors: a max and a min (the same results: only the infinities lie beyond the largest value).
      constexpr double largest = std::numeric_limits<double>::max();
      return clamp(x, splat<V>(-largest), splat<V>(largest));
    }
  }
  /// x limited as `limit` says (saturated, or as it is).
  template<typename Sample, Limit limit, class V> [[gnu::always_inline]] inline V limited(const V& x)
  {
    if constexpr(limit == Limit::exact)
      return x;
    else
      return saturated<Sample>(x);
  }


  /// body.template operator()<L>(i) over [0, size): L = V for whole vectors while the samples are doubles,
  /// then L = Sample one sample at a time. The body is the same step at every width, so every sample gets
  /// the same bits; it must be inlined (gnu::always_inline), so that a wide file shares none of its code.
  template<class V, typename Sample, class Body>
  [[gnu::always_inline]] inline void for_each_lane(int64_t size, const Body& body)
  {
    int64_t i = 0;
    if constexpr(std::is_same_v<Sample, double>)
    {
#pragma GCC unroll 2
      for(; i + lanes<V> <= size; i += lanes<V>)
        body.template operator()<V>(i);
    }
    for(; i < size; ++i)
      body.template operator()<Sample>(i);
  }

  /// a where the mask is set, +0 elsewhere.
  template<class V> [[gnu::always_inline]] inline V keep_where(const Bits<V>& mask, const V& a)
  {
    return std::bit_cast<V>(std::bit_cast<Bits<V>>(a) & mask);
  }

  /// a where the mask is clear, +0 elsewhere.
  template<class V> [[gnu::always_inline]] inline V zero_where(const Bits<V>& mask, const V& a)
  {
    return std::bit_cast<V>(std::bit_cast<Bits<V>>(a) & ~mask);
  }

  /// Sonel::Math::log10 to the bit of each lane of the vectors input(0) to input(count - 1) (64 values at most),
  /// for positive, normal and finite lanes (others give garbage), handed on as then(log10, p). Each input(p)
  /// is asked for once, in the first step, and then(.., p) is called in the last, so a caller's work before
  /// and after overlaps the steps' own (the first waits on a division, the last on long chains of sums).
  template<class V, class Input, class Then>
  [[gnu::always_inline]] inline void log10_normal_of(const Input& input, int count, const Then& then)
  {
    using B = Bits<V>;
    constexpr int most = 64 / lanes<V>;
    constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;
    constexpr double log10_2_head = 0x1.3441350800000p-2, log10_2_tail = 0x1.f79fef311f12bp-34;
    constexpr double inverse_ln10_head = 0x1.bcb7b15200000p-2, inverse_ln10_tail = 0x1.b9438ca9aadd5p-36;
    V exponent[most], f[most], s[most], z[most], series[most];
    for(int p = 0; p < count; ++p)
    {
      const B bits = std::bit_cast<B>(input(p));
      // The biased exponent as a double without a 64-bit conversion: 2^52 + exponent, less 2^52 + 1023.
      const B biased = (bits >> 52) | 0x4330000000000000ull;
      const V e = std::bit_cast<V>(biased) - (0x1p52 + 1023);
      const B mantissa = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
      V m = std::bit_cast<V>(mantissa);
      const B big = less(splat<V>(sqrt2), m);
      m = select(big, m * 0.5, m);
      exponent[p] = select(big, e + 1, e);
      f[p] = m - 1.0;
      s[p] = f[p] / (2.0 + f[p]);
      z[p] = s[p] * s[p];
    }
    // The series in two halves.
    for(int p = 0; p < count; ++p)
    {
      V sum = splat<V>(2.0 / 25.0);
      for(int n = 11; n >= 6; --n)
        sum = 2.0 / (2 * n + 1) + z[p] * sum;
      series[p] = sum;
    }
    for(int p = 0; p < count; ++p)
    {
      V sum = series[p];
      for(int n = 5; n >= 1; --n)
        sum = 2.0 / (2 * n + 1) + z[p] * sum;
      series[p] = sum;
    }
    for(int p = 0; p < count; ++p)
    {
      const V r = z[p] * series[p];
      const V half_square = 0.5 * f[p] * f[p];
      const V difference = f[p] - half_square;
      const V head = std::bit_cast<V>(std::bit_cast<B>(difference) & 0xffffffff00000000ull);
      const V tail = ((f[p] - head) - half_square) + s[p] * (half_square + r);
      const V exponent_part = exponent[p] * log10_2_head;
      V low = exponent[p] * log10_2_tail + (tail + head) * inverse_ln10_tail + tail * inverse_ln10_head;
      const V high = head * inverse_ln10_head;
      const V sum = exponent_part + high;
      low += (exponent_part - sum) + high;
      then(low + sum, p);
    }
  }

  /// Sonel::Math::log10 to the bit of each lane of x[0] to x[count - 1] (64 values at most), for positive,
  /// normal and finite lanes (others give garbage).
  template<class V> inline void log10_normal(const V* x, V* result, int count)
  {
    log10_normal_of<V>([x](int p) { return x[p]; }, count, [result](const V& log10, int p) { result[p] = log10; });
  }

  namespace Detail
  {
    /// 2^(j / 32) for j = 0 to 31 as head + tail, the head the nearest double.
    inline constexpr double two_to_j_32[32][2] = {
      {0x1.0000000000000p+0, 0x0.0p+0},
      {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
      {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
      {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
      {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
      {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
      {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
      {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
      {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
      {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
      {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
      {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
      {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
      {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
      {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
      {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
      {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
      {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
      {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
      {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
      {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
      {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
      {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
      {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
      {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
      {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
      {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
      {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
      {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
      {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
      {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
      {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    };

    /// Adding it rounds a double below 2^51 in magnitude to a whole number held in the low bits.
    constexpr double rounder = 0x1.8p52;
    constexpr unsigned long long rounder_bits = 0x4338000000000000ull;

    /// 2^(k / 32) e^w for |w| <= ln(2) / 64 and a normal result. e^w - 1 = w + w^2 (1/2 + w/6 + ... + w^4/720)
    /// leaves out w^7/7! <= 3.5e-18; with the table's tail the one rounding left that matters is the last sum.
    template<class V> struct ScaledExp
    {
      const V c2 = opaque(splat<V>(1.0 / 2)), c3 = opaque(splat<V>(1.0 / 6)), c4 = opaque(splat<V>(1.0 / 24)),
              c5 = opaque(splat<V>(1.0 / 120)), c6 = opaque(splat<V>(1.0 / 720));

      [[gnu::always_inline]] V operator()(const V& w, const Bits<V>& k) const
      {
        const V p = c2 + w * (c3 + w * (c4 + w * (c5 + w * c6)));
        const V q = w + (w * w) * p;
        const Bits<V> j = k & 31;
        V head, tail;
        for(int lane = 0; lane < lanes<V>; ++lane)
        {
          head[lane] = two_to_j_32[j[lane]][0];
          tail[lane] = two_to_j_32[j[lane]][1];
        }
        const V near = head + (head * q + tail);
        // 2^((k - j) / 32) added to the exponent: exact while the result stays normal.
        return std::bit_cast<V>(std::bit_cast<Bits<V>>(near) + ((k - j) << 47));
      }
    };
  }

  namespace Detail
  {
    /// e^x, or 10^x when decimal, of the vectors input(0) to input(count - 1), handed on as then(power, p), both
    /// in the one step: x = k/32 units of log2 plus a remainder.
    template<class V, bool decimal, class Input, class Then>
    [[gnu::always_inline]] inline void exponential(const Input& input, int count, const Then& then)
    {
      // The unit / 32 as a 36-bit head (k times it is exact for |k| < 2^17) and a tail: ln(2) / 32, or
      // log10(2) / 32 and the remainder taken to base e.
      const V head = opaque(splat<V>(decimal ? 0x1.34413509e0000p-7 : 0x1.62e42fefa0000p-6));
      const V tail = opaque(splat<V>(decimal ? 0x1.79fef311f12b3p-43 : 0x1.cf79abc9e3b3ap-45));
      const V inverse = opaque(splat<V>(decimal ? 0x1.a934f0979a371p+6 : 0x1.71547652b82fep+5));
      const V ln10 = opaque(splat<V>(0x1.26bb1bbb55516p+1));
      const V rounder = opaque(splat<V>(Detail::rounder));
      const ScaledExp<V> scaled_exp;
      for(int p = 0; p < count; ++p)
      {
        const V x = input(p);
        const V t = x * inverse + rounder;
        const V kd = t - rounder;
        const Bits<V> k = std::bit_cast<Bits<V>>(t) - rounder_bits;
        // x - kd × head is exact (the two are within a factor of two of each other, or kd is 0).
        const V w = (x - kd * head) - kd * tail;
        if constexpr(decimal)
          then(scaled_exp(w * ln10, k), p);
        else
          then(scaled_exp(w, k), p);
      }
    }
  }

  /// e^x of x[0] to x[count - 1], within 0.6 units in the last place for -708 <= x <= 709 (other lanes
  /// give garbage).
  template<class V> inline void exp_near(const V* x, V* result, int count)
  {
    Detail::exponential<V, false>([x](int p) { return x[p]; }, count, [result](const V& power, int p) { result[p] = power; });
  }

  /// 10^x of x[0] to x[count - 1], within 0.6 units in the last place for -307 <= x <= 307 (other lanes
  /// give garbage).
  template<class V> inline void exp10_near(const V* x, V* result, int count)
  {
    Detail::exponential<V, true>([x](int p) { return x[p]; }, count, [result](const V& power, int p) { result[p] = power; });
  }

  /// exp_near and exp10_near of the vectors input(0) to input(count - 1), handed on as then(power, p) in the
  /// same step.
  template<class V, class Input, class Then>
  [[gnu::always_inline]] inline void exp_near_of(const Input& input, int count, const Then& then)
  {
    Detail::exponential<V, false>(input, count, then);
  }
  template<class V, class Input, class Then>
  [[gnu::always_inline]] inline void exp10_near_of(const Input& input, int count, const Then& then)
  {
    Detail::exponential<V, true>(input, count, then);
  }
}

