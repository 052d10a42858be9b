// The build-independent exp, 10^x and log10 against the long-double functions of the C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <limits>

#include "core/Math.h"
#include "core/MathVectors.h"

namespace
{
  /// Distance of `value` from the exact `reference` in units of the last place of the double nearest it.
  double ulps(double value, long double reference)
  {
    const double nearest = static_cast<double>(reference);
    // Handled apart because the step above infinity would be infinity minus infinity, a NaN, and a
    // NaN error never counts as larger than the worst so far. A reference that rounds to infinity
    // accepts infinity alone.
    if(std::isinf(nearest))
      return value == nearest ? 0 : std::numeric_limits<double>::infinity();
    // The gap to the next double above the magnitude. At a power of two this is the wider of its
    // two gaps (2^-52 for 1.0), and at zero it is the smallest subnormal, so the division below
    // never meets a zero.
    const double unit = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) - std::fabs(nearest);
    // The difference is taken from the unrounded reference, so where long double is wider than
    // double even a correctly rounded value can score up to 0.5.
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / unit);
  }

  struct Sweep
  {
    const char* name;
    double (*function)(double);
    long double (*reference)(long double);
    double from, to;
  };

  // The library's functions are overloaded; these wrappers give each the single signature that the
  // tables of function pointers hold.
  long double exp10_reference(long double x) { return std::pow(10.0L, x); }
  long double exp_reference(long double x) { return std::exp(x); }
  long double log10_reference(long double x) { return std::log10(x); }
  // log10 over every binade: the argument 2^x as a double.
  long double log10_of_exponent(long double x) { return std::log10(static_cast<long double>(std::exp2(static_cast<double>(x)))); }
  // Both sides of this sweep form the argument with the same std::exp2 call, so its rounding is
  // not charged to log10.
  double log10_of_power_of_two(double x) { return Sonel::Math::log10(std::exp2(x)); }
}

TEST(Math, CloseToTheLongDoubleFunctionsOverTheWholeRange)
{
  // The exponentials' ranges stop just inside the finite ones: exp(-745) still rounds to the
  // smallest subnormal, and exp(709.78) lies just below overflow.
  const Sweep sweeps[] = {
    {"exp", Sonel::Math::exp, exp_reference, -745, 709.78},
    {"exp near 0", Sonel::Math::exp, exp_reference, -1, 1},
    {"exp10", Sonel::Math::exp10, exp10_reference, -323.3, 308.25},
    {"exp10 near 0", Sonel::Math::exp10, exp10_reference, -2, 2},
    {"log10 near 1", Sonel::Math::log10, log10_reference, 0.5, 2},
    {"log10 of the table's powers", Sonel::Math::log10, log10_reference, 1 / 1024.0, 128},
    {"log10 of 2^-1074 to 2^1023", log10_of_power_of_two, log10_of_exponent, -1074, 1023},
  };
  for(const Sweep& sweep : sweeps)
  {
    const double bound = sweep.function == Sonel::Math::exp10 ? 1.5 : 1.0;
    double worst = 0, worst_at = 0;
    constexpr int points = 200000;
    // The offset stays below a third of a step, so the points keep rising. The last one passes the
    // range's end: 200000 leaves 3 modulo 7, which adds about 0.136 of a step, so exp is tried up
    // to about 709.781. An end moved closer to overflow must leave that room.
    for(int i = 0; i <= points; ++i)
    {
      // Irregular steps, so that the points do not line up with the reductions' grids.
      const double x = sweep.from + (sweep.to - sweep.from) * (i + 0.3183 * (i % 7) / 7) / points;
      const double error = ulps(sweep.function(x), sweep.reference(x));
      if(error > worst)
      {
        worst = error;
        worst_at = x;
      }
    }
    EXPECT_LT(worst, bound) << sweep.name << " at " << worst_at;
  }
}

TEST(Math, VectorExponentialsWithinTheirBoundOverTheirRange)
{
  using Sonel::Math::Vectors::Pair;
  struct VectorSweep
  {
    const char* name;
    // Arguments, results, then the number of pairs, not of doubles: 32 pairs hold 64 values.
    void (*function)(const Pair*, Pair*, int);
    long double (*reference)(long double);
    double from, to;
  };
  // The wide ranges keep every result a normal double: exp(-708) is about 3.3e-308, above the
  // smallest normal 2.2e-308.
  const VectorSweep sweeps[] = {
    {"exp", Sonel::Math::Vectors::exp_near<Pair>, exp_reference, -708, 709},
    {"exp near 0", Sonel::Math::Vectors::exp_near<Pair>, exp_reference, -0.05, 0.05},
    {"exp10", Sonel::Math::Vectors::exp10_near<Pair>, exp10_reference, -307, 307},
    {"exp10 near 0", Sonel::Math::Vectors::exp10_near<Pair>, exp10_reference, -0.02, 0.02},
  };
  for(const VectorSweep& sweep : sweeps)
  {
    double worst = 0, worst_at = 0;
    constexpr int points = 400000, count = 32;
    for(int i = 0; i <= points; i += 2 * count)
    {
      Pair x[count], result[count];
      for(int p = 0; p < count; ++p)
        for(int lane = 0; lane < 2; ++lane)
        {
          // The points divide evenly into blocks of 64, so the final block starts at i = 400000
          // itself. The clamp fills all of its lanes with that last point instead of running past
          // the range.
          const int n = std::min(points, i + 2 * p + lane);
          x[p][lane] = sweep.from + (sweep.to - sweep.from) * (n + 0.3183 * (n % 7) / 7) / points;
        }
      sweep.function(x, result, count);
      for(int p = 0; p < count; ++p)
        for(int lane = 0; lane < 2; ++lane)
        {
          const double error = ulps(result[p][lane], sweep.reference(x[p][lane]));
          if(error > worst)
          {
            worst = error;
            worst_at = x[p][lane];
          }
        }
    }
    // Correct rounding alone can cost 0.5, so this leaves only a tenth of a unit for the method's
    // own error.
    EXPECT_LT(worst, 0.6) << sweep.name << " at " << worst_at;
  }
}

TEST(Math, LogarithmOfEveryMantissaAroundTheReductionsEdge)
{
  // m just below and above sqrt(2), and subnormal arguments.
  for(double x : {1.414213562373095, 1.4142135623730951, 1.4142135623730954, 0.7071067811865475,
                  4.9406564584124654e-324, 1e-310, 2.2250738585072014e-308, 1.7976931348623157e308})
    EXPECT_LT(ulps(Sonel::Math::log10(x), std::log10(static_cast<long double>(x))), 1.0) << x;
}

TEST(Math, ExactAndSpecialValues)
{
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double (*function)(double); double x; double expected; };
  // 710 and -746 lie just outside the finite range: exp(-746) is about 1e-324, less than half the
  // smallest subnormal, so it rounds to zero. The comparison is by value and does not tell 0.0
  // from -0.0.
  const Case cases[] = {
    {Sonel::Math::exp, 0.0, 1.0},         {Sonel::Math::exp, -0.0, 1.0},
    {Sonel::Math::exp, 710, inf},         {Sonel::Math::exp, -746, 0.0},
    {Sonel::Math::exp, inf, inf},         {Sonel::Math::exp, -inf, 0.0},
    {Sonel::Math::exp10, 0.0, 1.0},       {Sonel::Math::exp10, -0.0, 1.0},
    {Sonel::Math::exp10, 309, inf},       {Sonel::Math::exp10, -324, 0.0},
    {Sonel::Math::exp10, inf, inf},       {Sonel::Math::exp10, -inf, 0.0},
    {Sonel::Math::log10, 1.0, 0.0},       {Sonel::Math::log10, 0.0, -inf},
    {Sonel::Math::log10, -0.0, -inf},     {Sonel::Math::log10, inf, inf},
  };
  for(const Case& c : cases)
    EXPECT_EQ(c.function(c.x), c.expected) << c.x;
  // NaN is checked apart from the table because it equals nothing, itself included.
  for(double (*function)(double) : {Sonel::Math::exp, Sonel::Math::exp10, Sonel::Math::log10})
    EXPECT_TRUE(std::isnan(function(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(Sonel::Math::log10(-1.0)));
  // Rounding the logarithm recovers the whole exponent, -22 for 1e-22, and exp10 must then return
  // the very double the literal denotes.
  const double powers[] = {1e-22, 1e-10, 1e-4, 1e-2, 0.1, 1, 10, 100, 1e4, 1e10, 1e22};
  for(double power : powers)
    EXPECT_EQ(Sonel::Math::exp10(std::round(std::log10(power))), power) << power;
}

TEST(Math, VectorLogarithmGivesTheBitsOfTheOneValueFunction)
{
  // Positive, normal and finite arguments over the whole range, and the edges of the reduction.
  using Sonel::Math::Vectors::Pair;
  const double awkward[] = {0x1p-1022, std::numeric_limits<double>::max(), 1.0, 10.0, 0.5, 1.414213562373095,
                            1.4142135623730951, 1.4142135623730954, 0.7071067811865475, 1e-300, 1e300};
  // A fixed seed repeats the same arguments on each run with a given library.
  std::mt19937_64 random(5);
  // 10^-307 and 10^308 are both normal and finite, as log10_normal's arguments must be here.
  std::uniform_real_distribution<double> exponent(-307, 308);
  std::uniform_int_distribution<size_t> pick(0, std::size(awkward) - 1);
  constexpr int count = 32;
  for(int n = 0; n < 10000; ++n)
  {
    Pair x[count], result[count];
    // Every seventh block draws all its lanes from the awkward values, so these meet in varying
    // lanes and neighbours.
    for(Pair& pair : x)
      for(int lane = 0; lane < 2; ++lane)
        pair[lane] = n % 7 == 0 ? awkward[pick(random)] : std::pow(10.0, exponent(random));
    Sonel::Math::Vectors::log10_normal(x, result, count);
    for(int p = 0; p < count; ++p)
      for(int lane = 0; lane < 2; ++lane)
        ASSERT_EQ(std::bit_cast<uint64_t>(result[p][lane]), std::bit_cast<uint64_t>(Sonel::Math::log10(x[p][lane])))
            << x[p][lane];
  }
}

// The minimum and maximum of the vocabulary keep x86's rule (the second operand where either is a NaN, and
// where both are zeros) in one lane and in a vector, whatever the processor's own instructions answer.
TEST(Math, SmallerAndLargerGiveTheSecondOperandForNaNsAndZeros)
{
  using namespace Sonel::Math::Vectors;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case { double a, b, smaller, larger; };
  // Operands come in both orders, since the rule depends on position: {nan, 3} gives 3 twice, {3,
  // nan} gives NaN twice.
  const Case cases[] = {
    {1, 2, 1, 2},          {2, 1, 1, 2},        {-inf, 3, -inf, 3},  {inf, 3, 3, inf},
    {nan, 3, 3, 3},        {3, nan, nan, nan},  {0.0, -0.0, -0.0, -0.0}, {-0.0, 0.0, 0.0, 0.0},
  };
  // Bits are compared because == takes 0.0 for -0.0 and never accepts a NaN.
  const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  for(const Case& c : cases)
  {
    const Pair a{c.a, c.a}, b{c.b, c.b};
    EXPECT_EQ(bits(smaller(c.a, c.b)), bits(c.smaller)) << c.a << " " << c.b;
    EXPECT_EQ(bits(larger(c.a, c.b)), bits(c.larger)) << c.a << " " << c.b;
    EXPECT_EQ(bits(smaller(a, b)[0]), bits(c.smaller)) << c.a << " " << c.b;
    EXPECT_EQ(bits(larger(a, b)[0]), bits(c.larger)) << c.a << " " << c.b;
  }
}
