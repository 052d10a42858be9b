// The host's 32-bit samples to the graph's doubles and back, two channels per pass.
#pragma once

#include <cstdint>

namespace SampleConversion
{
  /// Two channels at a time: `widen` turns two channels of 32-bit samples into doubles, telling whether
  /// every one was finite (first and second may be the same channel); `narrow` turns
  /// two channels of results (the second may be null) into 32-bit samples, a finite result beyond the
  /// float range (a loud input with makeup) saturating instead of reaching the host as an infinity, NaN
  /// passing as it is; `silent` tells whether every one of 32-bit samples is zero, of either sign.
  struct Ways
  {
    bool (*widen)(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);
    void (*narrow)(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);
    bool (*silent)(const float* samples, int32_t frames);
  };
  /// The ways of converting, which all give the same bits: the pairs form, the wide form where the
  /// processor runs it (null elsewhere, core/WideForms.h), and the one the host layer uses.
  Ways pairs();
  Ways wide();
  Ways widest();
}
