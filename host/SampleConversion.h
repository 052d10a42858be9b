// The host's 32-bit samples to the graph's doubles and back, two channels per pass.
#pragma once

#include <cstdint>

namespace SampleConversion
{
  /// Two channels of 32-bit samples widened in one pass.
  void widen_two(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);

  /// Two channels of results narrowed to 32-bit samples in one pass (the second may be null). A finite
  /// result beyond the float range (a loud input with makeup) saturates instead of reaching the host as
  /// an infinity; NaN passes as it is.
  void narrow_two(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);

  /// The two ways of each, which give the same bits: two samples at a time, and four where the
  /// processor has AVX (null elsewhere). widen_two and narrow_two take the widest.
  struct Ways
  {
    void (*widen)(const float*, const float*, double*, double*, int32_t);
    void (*narrow)(const double*, const double*, float*, float*, int32_t);
  };
  Ways pairs();
  Ways quads();
}
