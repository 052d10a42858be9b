#include "core/Math.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "core/MathSteps.h"

namespace
{
  constexpr double infinity = std::numeric_limits<double>::infinity();
  constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

  using namespace Sonel::Math::Steps;

  // 1 / ln 10 as a 33-bit head and a tail.
  constexpr double inverse_ln10_head = 0x1.bcb7b15200000p-2;
  constexpr double inverse_ln10_tail = 0x1.b9438ca9aadd5p-36;
  constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;

  /// 2^n for a normal result, -1022 <= n <= 1023.
  double power_of_two(int n)
  {
    return std::bit_cast<double>(static_cast<uint64_t>(int64_t{n} + 1023) << 52);
  }

  double scale(double y, int k)
  {
    if(k > 1023)
      return (y * 2.0) * power_of_two(k - 1);
    if(k < -1022)
      return (y * power_of_two(k + 1000)) * power_of_two(-1000);
    return y * power_of_two(k);
  }
}

double Sonel::Math::exp(double x)
{
  if(x != x)
    return x;
  if(x > 709.782712893383973096)
    return infinity;
  if(x < -745.13321910194110842)
    return 0.0;
  double k = 0;
  const double reduced = exp_reduced(x, k);
  return scale(reduced, static_cast<int>(k));
}

double Sonel::Math::exp10(double x)
{
  if(x != x)
    return x;
  if(x > 308.25471555991674389)
    return infinity;
  if(x < -323.60)
    return 0.0;
  // Whole powers the settings use (-40 dB, a softness of 10^-4) come out as the nearest doubles.
  if(x == static_cast<int>(x) && x >= -22 && x <= 22)
  {
    double power = 1;
    for(int n = static_cast<int>(x < 0 ? -x : x); n > 0; --n)
      power *= 10;  // exact up to 10^22
    return x < 0 ? 1 / power : power;
  }
  // 10^x = 2^k * e^(z ln 10) with z = x - k log10(2); z ln 10 is carried as head + tail.
  double k = 0;
  const double reduced = exp10_reduced(x, k);
  return scale(reduced, static_cast<int>(k));
}

double Sonel::Math::log10(double x)
{
  if(x != x || x < 0)
    return not_a_number;
  if(x == 0)
    return -infinity;
  if(x == infinity)
    return x;
  int e = 0;
  if(x < 0x1p-1022)  // subnormal: make it normal first
  {
    x *= 0x1p54;
    e = -54;
  }
  const auto bits = std::bit_cast<uint64_t>(x);
  e += static_cast<int>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);  // [1, 2)
  if(m > sqrt2)
  {
    m *= 0.5;
    e += 1;
  }
  // ln m = f - f^2/2 + s (f^2/2 + R), s = f / (2 + f), R = 2 s^2/3 + 2 s^4/5 + ... (|s| < 0.172).
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s;
  // 2 / (2n + 1) for n = 1 to 12, rounded by the compiler.
  static constexpr double coefficients[] = {2.0 / 3,  2.0 / 5,  2.0 / 7,  2.0 / 9,  2.0 / 11, 2.0 / 13,
                                            2.0 / 15, 2.0 / 17, 2.0 / 19, 2.0 / 21, 2.0 / 23, 2.0 / 25};
  double series = coefficients[11];
  for(int n = 10; n >= 0; --n)
    series = coefficients[n] + z * series;
  const double r = z * series;
  const double half_square = 0.5 * f * f;
  // ln m = head + tail, the head cut to 21 bits so that its products lose little; then the sum of
  // e log10(2) and ln m / ln 10 from the smallest part up.
  const double head = std::bit_cast<double>(std::bit_cast<uint64_t>(f - half_square) & 0xffffffff00000000ull);
  const double tail = ((f - head) - half_square) + s * (half_square + r);
  const double exponent_part = e * log10_2_head;
  double low = e * log10_2_tail + (tail + head) * inverse_ln10_tail + tail * inverse_ln10_head;
  const double high = head * inverse_ln10_head;
  const double sum = exponent_part + high;
  low += (exponent_part - sum) + high;
  return low + sum;
}
