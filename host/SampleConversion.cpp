#include "host/SampleConversion.h"

#include "core/WideForms.h"
#include "host/SampleConversionLoops.h"

namespace SampleConversion
{
  void Loops::widen_pairs(const float* first, const float* second, double* first_wide, double* second_wide,
                          int32_t frames)
  {
    widen(first, second, first_wide, second_wide, frames);
  }

  void Loops::narrow_pairs(const double* first, const double* second, float* first_out, float* second_out,
                           int32_t frames)
  {
    narrow<Sonel::Math::Vectors::Pair>(first, second, first_out, second_out, frames);
  }

  Ways pairs()
  {
    return {&Loops::widen_pairs, &Loops::narrow_pairs};
  }

  Ways wide()
  {
    if(Sonel::wide_forms())
      return {&Loops::widen_wide, &Loops::narrow_wide};
    return {nullptr, nullptr};
  }

  Ways widest()
  {
    const Ways chosen = wide();
    return chosen.narrow != nullptr ? chosen : pairs();
  }
}
