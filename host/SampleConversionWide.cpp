// The wide forms of the sample conversion (cmake/SimdForms.cmake): built for AVX2 where the build has
// wide forms, run only where the processor has it; nothing but these entry points is defined here.
#include "host/SampleConversionLoops.h"

namespace SampleConversion
{
  bool Loops::widen_wide(const float* first, const float* second, double* first_wide, double* second_wide,
                         int32_t frames)
  {
    return widen(first, second, first_wide, second_wide, frames);
  }

  void Loops::narrow_wide(const double* first, const double* second, float* first_out, float* second_out,
                          int32_t frames)
  {
    narrow<Sonel::Math::Vectors::Widest>(first, second, first_out, second_out, frames);
  }

  bool Loops::silent_wide(const float* samples, int32_t frames)
  {
    return silent<Sonel::Math::Vectors::Bits<Sonel::Math::Vectors::Widest>>(samples, frames);
  }
}
