// The direct path's evaluation over one vector type; included by the files that build each form.
#pragma once

#include <limits>
#include <type_traits>

#include "core/MathSteps.h"
#include "core/MathVectors.h"
#include "filters/ExpanderCurveLanes.h"

namespace Sonel::ExpanderCurveLanes
{
  /// The exponent of the expander's term: (ratio − 1) × ((√(softness + y²) + y) / −40), in the curve and
  /// the refill's lanes.
  template<class L> [[gnu::always_inline]] inline L expander_exponent(const L& y, const L& y2, double ratio, double softness)
  {
    const L knee = Sonel::Math::Vectors::sqrt(softness + y2);
    return (ratio - 1) * ((knee + y) / -40);
  }

  // The decibels y, the knee and both exponents are formed with the curve's own operations, so they are
  // its bits; only the two exponentials differ, each within 0.6 units in the last place of the exact value
  // where the curve's are within 1.5 (10^x) and 1 (e^x): b and c within 2.1 and 1.6 units of the curve's,
  // and with the roundings of the product and the sum
  //   |gain - curve| <= 5.7e-16 (|b| + |color c|) + 2.3e-16 |gain|.
  // A lane is kept where that is at most 3e-13 |gain|: |b| + |color c| <= 512 |gain|, b and c normal or
  // exactly 0 (10^x below -323.6 and e^x below -745.13 are 0 in the curve too), the gain finite and at
  // least 2^-969 (so that a subnormal color c, rounded or flushed to 0 under flush-to-zero, costs at most
  // 2^-53 of it) or 0 from two vanished terms, and the input normal (or 0, whose gain is 0). Any other
  // lane (a cancelling color, the ranges where a term is subnormal or huge, a non-finite setting) is left
  // to the curve itself.
  //
  // The steps are fused where the processor then overlaps them: the inputs' scaling with the logarithm's
  // first step (which waits on a division), the knee's square root and division with its last, and where
  // there is no color the lanes' checks and stores with the power of ten. The same operations on the same
  // values: the same bits.
  template<class V>
  [[gnu::always_inline]] inline bool evaluate(const double* in, double inverse, double* out, uint64_t* kept_out, int count,
                                              const Shape& shape)
  {
    using namespace Sonel::Math::Vectors;
    using B = Bits<V>;
    constexpr int width = lanes<V>;
    constexpr int most = chunk / width;
    const int vectors = count / width;
    V u[most], y[most], e[most], b[most], c[most];
    B kept[most];
    const V largest = splat<V>(std::numeric_limits<double>::max()), smallest = splat<V>(0x1p-1022);
    const V scale = splat<V>(inverse);
    const auto input = [&](int p) __attribute__((always_inline)) {
      const V v = scale * load<V>(in + width * p);
      u[p] = v;
      kept[p] = less_equal(smallest, v) & less_equal(v, largest);
      return v;
    };
    // The usual settings spare two of the lanes' checks (`usual`, a std::bool_constant): with a ratio of at
    // least 1 the exponent is at most 0 (the knee is at least |y|), and with a quality of at most 1e300 the
    // spread is finite for every normal input (|y| < 3083), which is all the unity curve needs.
    const bool finite_spread = shape.quality <= 1e300, usual_settings = shape.ratio >= 1 && finite_spread;
    // 10^e where it is kept, 0 where it vanishes.
    const auto expander = [&](const V& power, int p, auto usual) __attribute__((always_inline)) {
      const B vanishes = less(e[p], splat<V>(-323.60));
      if constexpr(decltype(usual)::value)
        kept[p] &= vanishes | less_equal(splat<V>(-307), e[p]);
      else
        kept[p] &= vanishes | (less_equal(splat<V>(-307), e[p]) & less_equal(e[p], splat<V>(307)));
      return zero_where(vanishes, power);
    };
    const V quality = splat<V>(shape.quality), color = splat<V>(shape.color);
    B all_kept = ~B{};
    // The gain of vector p from its expander's term and its bell's power of e (unused without a color).
    const auto finish = [&](V gain, const V& bell_power, int p, auto usual) __attribute__((always_inline)) {
      B keep = kept[p];
      if(shape.colored)
      {
        const V spread = quality * (y[p] * y[p]);
        const B vanishes = less(splat<V>(745.13321910194110842), spread);
        const V bell = color * zero_where(vanishes, bell_power);
        const V terms = gain + abs(bell);
        const B both_vanish = vanishes & equal(gain, splat<V>(0));
        gain = gain + bell;
        const V magnitude = abs(gain);
        keep &= (vanishes | less_equal(spread, splat<V>(708))) & less_equal(terms, splat<V>(512) * magnitude) &
                less_equal(magnitude, largest) & (less_equal(splat<V>(0x1p-969), magnitude) | both_vanish);
      }
      else if constexpr(!decltype(usual)::value)
        keep &= less_equal(quality * (y[p] * y[p]), largest);
      const B silent = equal(u[p], splat<V>(0));
      gain = zero_where(silent, gain);
      keep |= silent;
      all_kept &= keep;
      store(gain, out + width * p);
      store(keep, kept_out + width * p);
    };
    if(shape.unity)
    {
      log10_normal_of<V>(input, vectors, [&](const V& log10, int p) __attribute__((always_inline)) {
        y[p] = log10 * -10;
        b[p] = splat<V>(1);
      });
    }
    else
    {
      const V softness = splat<V>(shape.softness), slope = splat<V>(shape.ratio - 1);
      log10_normal_of<V>(input, vectors, [&](const V& log10, int p) __attribute__((always_inline)) {
        const V decibels = log10 * -10;
        y[p] = decibels;
        const V knee = sqrt(softness + decibels * decibels);
        e[p] = slope * ((knee + decibels) / splat<V>(-40));
      });
      const auto exponent = [&](int p) __attribute__((always_inline)) { return e[p]; };
      if(!shape.colored)
      {
        const auto expanded = [&](auto usual) __attribute__((always_inline)) {
          exp10_near_of<V>(exponent, vectors, [&](const V& power, int p) __attribute__((always_inline)) {
            finish(expander(power, p, usual), V{}, p, usual);
          });
        };
        if(usual_settings)
          expanded(std::true_type{});
        else
          expanded(std::false_type{});
        return all(all_kept);
      }
      exp10_near_of<V>(exponent, vectors, [&](const V& power, int p) __attribute__((always_inline)) {
        b[p] = expander(power, p, std::false_type{});
      });
    }
    if(shape.colored)
    {
      for(int p = 0; p < vectors; ++p)
        c[p] = -(quality * (y[p] * y[p]));
      exp_near(c, c, vectors);
      for(int p = 0; p < vectors; ++p)
        finish(b[p], c[p], p, std::false_type{});
    }
    else if(finite_spread)
    {
      for(int p = 0; p < vectors; ++p)
        finish(b[p], V{}, p, std::true_type{});
    }
    else
    {
      for(int p = 0; p < vectors; ++p)
        finish(b[p], V{}, p, std::false_type{});
    }
    return all(all_kept);
  }

  // The curve's steps in the lanes of V, to its bits: Math::log10's, the knee's and the bell's operations, and
  // the reductions of Math::exp10 and Math::exp. A lane off their ordinary ground (an input that is not
  // normal, a setting or a decibel value that makes a term infinite, an exponent beyond the reductions' range
  // or a whole power of ten) is not kept.
  template<class V>
  [[gnu::always_inline]] inline bool evaluate_exact(const double* in, double inverse, double* out, uint64_t* kept_out,
                                                    int count, const Shape& shape)
  {
    using namespace Sonel::Math::Vectors;
    namespace Steps = Sonel::Math::Steps;
    using B = Bits<V>;
    constexpr int width = lanes<V>;
    constexpr int most = chunk / width;
    const int vectors = count / width;
    V y[most];
    B kept[most];
    const V largest = splat<V>(std::numeric_limits<double>::max()), smallest = splat<V>(0x1p-1022);
    const V scale = splat<V>(inverse);
    const auto finite = [&](const V& x) __attribute__((always_inline)) { return less_equal(abs(x), largest); };
    log10_normal_of<V>(
        [&](int p) __attribute__((always_inline)) {
          const V u = scale * load<V>(in + width * p);
          kept[p] = less_equal(smallest, u) & less_equal(u, largest);
          return u;
        },
        vectors, [&](const V& log10, int p) __attribute__((always_inline)) { y[p] = log10 * -10; });
    B all_kept = ~B{};
    for(int p = 0; p < vectors; ++p)
    {
      const V y2 = y[p] * y[p];
      B keep = kept[p];
      V b = splat<V>(1);
      if(shape.ratio == 1)
        keep &= finite(shape.softness + y2);
      else
      {
        const V e = expander_exponent(y[p], y2, shape.ratio, shape.softness);
        keep &= Steps::ordinary_exp10(e);
        V k;
        const V reduced = Steps::exp10_reduced(e, k);
        b = Steps::times_power_of_two(reduced, keep_where(keep, k));
      }
      const V spread = shape.quality * y2;
      V gain = b;
      if(shape.color == 0)
        keep &= finite(spread);
      else
      {
        const V x = -spread;
        keep &= Steps::ordinary_exp(x);
        V k;
        const V reduced = Steps::exp_reduced(x, k);
        gain = b + shape.color * Steps::times_power_of_two(reduced, keep_where(keep, k));
      }
      all_kept &= keep;
      store(gain, out + width * p);
      store(keep, kept_out + width * p);
    }
    return all(all_kept);
  }
}
