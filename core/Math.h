// exp, 10^x and log10 computed with additions, multiplications and divisions only, in a fixed order, so that
// every build (glibc, the Windows C runtimes, x87 or SSE2) gets the same bits. exp and log10 are within one
// unit in the last place, exp10 within 1.5; the C libraries' own functions differ from each other by that much.
#pragma once

namespace Sonel::Math
{
  /// e^x; +inf above 709.78, 0 below -745.13, NaN for NaN.
  double exp(double x);
  /// 10^x; +inf above 308.25, 0 below -323.6, NaN for NaN.
  double exp10(double x);
  /// Decimal logarithm; -inf at 0, NaN below 0 and for NaN, +inf at +inf.
  double log10(double x);
}
