// The steps of Sonel::Math's exp and exp10 over a lane type (a double, or a vector of the core's vocabulary),
// written once: the functions of core/Math.h run them on one double, and a loop over many values in lanes
// gets the same bits where its lanes stay on the ordinary ground (ordinary() says where).
#pragma once

#include <bit>
#include <cstdint>

#include "core/MathVectors.h"

namespace Sonel::Math::Steps
{
  using namespace Sonel::Math::Vectors;

  /// The bits of a lane type: 64 of them for a double, a mask's type for a vector.
  template<class L> struct WordsOf
  {
    using type = Bits<L>;
  };
  template<> struct WordsOf<double>
  {
    using type = uint64_t;
  };

  // ln 2 and log10 2 as a 32-bit head (so that k * head is exact) and a tail.
  constexpr double ln2_head = 0x1.62e42fee00000p-1;
  constexpr double ln2_tail = 0x1.a39ef35793c76p-33;
  constexpr double inverse_ln2 = 0x1.71547652b82fep+0;
  constexpr double log10_2_head = 0x1.3441350800000p-2;
  constexpr double log10_2_tail = 0x1.f79fef311f12bp-34;
  constexpr double log2_10 = 0x1.a934f0979a371p+1;
  // ln 10 = ln10 + ln10_tail.
  constexpr double ln10 = 0x1.26bb1bbb55516p+1;
  constexpr double ln10_tail = -0x1.f48ad494ea3e9p-53;

  /// e^(head - tail) for |head - tail| <= ln(2) / 2: e^r = 1 + r + r c / (2 - c), with
  /// r coth(r / 2) = 2 + r^2 c'(r^2) expanded to its r^14 term (the Bernoulli series).
  template<class L> [[gnu::always_inline]] inline L exp_of_reduced(const L& head, const L& tail)
  {
    constexpr double p1 = 0x1.5555555555555p-3, p2 = -0x1.6c16c16c16c17p-9, p3 = 0x1.1566abc011567p-14,
                     p4 = -0x1.bbd779334ef0bp-20, p5 = 0x1.66a8f2bf70ebep-25, p6 = -0x1.22805d644267fp-30,
                     p7 = 0x1.d6db2c4e09162p-36;
    const L r = head - tail;
    const L t = r * r;
    const L c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * (p5 + t * (p6 + t * p7))))));
    return 1.0 - ((tail - (r * c) / (2.0 - c)) - head);
  }

  /// The nearest whole number of x (|x| < 2^30), ties away from zero, as a double; exact in every build.
  template<class L> [[gnu::always_inline]] inline L nearest(const L& x)
  {
    const L away = select(less(x, splat<L>(0)), x - 0.5, x + 0.5);
    return widened<L>(truncate(away));
  }

  /// y × 2^k for a whole k (a double) with -1022 <= k <= 1023: exact, the power made from its bits.
  template<class L> [[gnu::always_inline]] inline L times_power_of_two(const L& y, const L& k)
  {
    // k + 2^52 + 1023 holds k + 1023 in its low bits, which the shift moves into the exponent.
    const auto bits = std::bit_cast<typename WordsOf<L>::type>(k + (0x1p52 + 1023)) << 52;
    return y * std::bit_cast<L>(bits);
  }

  /// a × b = product + error exactly (Dekker's product, without fused multiply-add).
  template<class L> [[gnu::always_inline]] inline void exact_product(const L& a, const L& b, L& product, L& error)
  {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const L ca = splitter * a, cb = splitter * b;
    const L a_high = ca - (ca - a), a_low = a - a_high;
    const L b_high = cb - (cb - b), b_low = b - b_high;
    product = a * b;
    error = ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low;
  }

  /// e^x as the reduction to e^r 2^k gives it, and its k.
  template<class L> [[gnu::always_inline]] inline L exp_reduced(const L& x, L& k)
  {
    k = nearest(x * inverse_ln2);
    return exp_of_reduced(x - k * ln2_head, k * ln2_tail);
  }

  /// 10^x as the reduction to e^r 2^k gives it (x - k log10(2) taken to base e), and its k.
  template<class L> [[gnu::always_inline]] inline L exp10_reduced(const L& x, L& k)
  {
    k = nearest(x * log2_10);
    const L z = (x - k * log10_2_head) - k * log10_2_tail;
    L head, error;
    exact_product(z, splat<L>(ln10), head, error);
    const L tail = error + z * ln10_tail;
    return exp_of_reduced(head, -tail);
  }

  /// The vectors' lanes where the one-value functions take the reductions alone, their result 2^k times the
  /// reduction's with k in the normal range: e^x for |x| <= 700 and 10^x for |x| <= 300, except whole
  /// exponents of ten from -22 to 22 (made as exact powers). Others lanes are theirs to compute.
  template<class L> [[gnu::always_inline]] inline Bits<L> ordinary_exp(const L& x)
  {
    return less_equal(splat<L>(-700), x) & less_equal(x, splat<L>(700));
  }
  template<class L> [[gnu::always_inline]] inline Bits<L> ordinary_exp10(const L& x)
  {
    const Bits<L> whole = equal(widened<L>(truncate(clamp(x, splat<L>(-1e9), splat<L>(1e9)))), x) &
                          less_equal(splat<L>(-22), x) & less_equal(x, splat<L>(22));
    return less_equal(splat<L>(-300), x) & less_equal(x, splat<L>(300)) & ~whole;
  }
}
