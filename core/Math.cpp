#include "core/Math.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace
{
  constexpr double infinity = std::numeric_limits<double>::infinity();
  constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

  // ln 2 and log10 2 as a 32-bit head (so that k * head is exact) and a tail.
  constexpr double ln2_head = 0x1.62e42fee00000p-1;
  constexpr double ln2_tail = 0x1.a39ef35793c76p-33;
  constexpr double inverse_ln2 = 0x1.71547652b82fep+0;
  constexpr double log10_2_head = 0x1.3441350800000p-2;
  constexpr double log10_2_tail = 0x1.f79fef311f12bp-34;
  constexpr double log2_10 = 0x1.a934f0979a371p+1;
  // ln 10 = ln10 + ln10_tail, and 1 / ln 10 as a 33-bit head and a tail.
  constexpr double ln10 = 0x1.26bb1bbb55516p+1;
  constexpr double ln10_tail = -0x1.f48ad494ea3e9p-53;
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

  /// e^(head - tail) for |head - tail| <= ln(2) / 2: e^r = 1 + r + r c / (2 - c), with
  /// r coth(r / 2) = 2 + r^2 c'(r^2) expanded to its r^14 term (the Bernoulli series).
  double exp_of_reduced(double head, double tail)
  {
    constexpr double p1 = 0x1.5555555555555p-3, p2 = -0x1.6c16c16c16c17p-9, p3 = 0x1.1566abc011567p-14,
                     p4 = -0x1.bbd779334ef0bp-20, p5 = 0x1.66a8f2bf70ebep-25, p6 = -0x1.22805d644267fp-30,
                     p7 = 0x1.d6db2c4e09162p-36;
    const double r = head - tail;
    const double t = r * r;
    const double c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * (p5 + t * (p6 + t * p7))))));
    return 1.0 - ((tail - (r * c) / (2.0 - c)) - head);
  }

  /// e^(head - tail) * 2^k.
  double exp_reduced(double head, double tail, int k)
  {
    return scale(exp_of_reduced(head, tail), k);
  }

  /// Nearest integer of x (|x| < 2^30), ties away from zero; exact in every build.
  int nearest(double x)
  {
    return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5);
  }

  /// a * b = product + error exactly (Dekker's product, without fused multiply-add).
  void exact_product(double a, double b, double& product, double& error)
  {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double ca = splitter * a, cb = splitter * b;
    const double a_high = ca - (ca - a), a_low = a - a_high;
    const double b_high = cb - (cb - b), b_low = b - b_high;
    product = a * b;
    error = ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low;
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
  const int k = nearest(x * inverse_ln2);
  return exp_reduced(x - k * ln2_head, k * ln2_tail, k);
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
  const int k = nearest(x * log2_10);
  const double z = (x - k * log10_2_head) - k * log10_2_tail;
  double head = 0, error = 0;
  exact_product(z, ln10, head, error);
  const double tail = error + z * ln10_tail;
  return exp_reduced(head, -tail, k);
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
