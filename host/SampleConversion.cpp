/*
 * Instantiates the shared conversion loops in their pairs form and chooses at run time between
 * that form and the wide one.
 */
#include "host/SampleConversion.h"

#include "core/WideForms.h"
#include "host/SampleConversionLoops.h"

namespace SampleConversion
{
  bool Loops::widen_pairs(const float* first, const float* second, double* first_wide, double* second_wide,
                          int32_t frames)
  {
    return widen(first, second, first_wide, second_wide, frames);
  }

  void Loops::narrow_pairs(const double* first, const double* second, float* first_out, float* second_out,
                           int32_t frames)
  {
    narrow<Sonel::Math::Vectors::Pair>(first, second, first_out, second_out, frames);
  }

  bool Loops::silent_pairs(const float* samples, int32_t frames)
  {
    return silent<Sonel::Math::Vectors::PairBits>(samples, frames);
  }

  Ways pairs()
  {
    return {&Loops::widen_pairs, &Loops::narrow_pairs, &Loops::silent_pairs};
  }

  Ways wide()
  {
    // The table is filled completely or not at all, so a caller must test for null before using
    // it.
    if(Sonel::wide_forms())
      return {&Loops::widen_wide, &Loops::narrow_wide, &Loops::silent_wide};
    return {nullptr, nullptr, nullptr};
  }

  Ways widest()
  {
    const Ways chosen = wide();
    // Testing narrow alone is enough, because wide() sets its three pointers together; the result
    // never holds a null.
    return chosen.narrow != nullptr ? chosen : pairs();
  }
}
