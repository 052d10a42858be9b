// The loops of the host's sample conversion, for each form: only the loops' shape is here, the step of a
// sample is written once over its lane type.
#pragma once

#include <cstdint>
#include <limits>

#include "core/MathVectors.h"

namespace SampleConversion::Loops
{
  /// One result in each lane of `Lane` (a double, or several in a vector of the core's vocabulary) as a
  /// 32-bit sample: a finite result beyond the float range saturates, a NaN passes as it is.
  template<class Lane>
  [[gnu::always_inline]] inline Sonel::Math::Vectors::Floats<Lane> narrowed(Lane x)
  {
    using namespace Sonel::Math::Vectors;
    constexpr double largest = std::numeric_limits<float>::max();
    return narrow(clamp(x, splat<Lane>(-largest), splat<Lane>(largest)));
  }

  /// A plain loop the compiler vectorises for its form.
  [[gnu::always_inline]] inline void widen(const float* first, const float* second, double* first_wide,
                                           double* second_wide, int32_t frames)
  {
    for(int32_t i = 0; i < frames; ++i)
    {
      first_wide[i] = first[i];
      second_wide[i] = second[i];
    }
  }

  /// The results `Lane` at a time, the last few one at a time; `second` may be null.
  template<class Lane>
  [[gnu::always_inline]] inline void narrow(const double* first, const double* second, float* first_out,
                                            float* second_out, int32_t frames)
  {
    using namespace Sonel::Math::Vectors;
    constexpr int32_t width = lanes<Lane>;
    int32_t i = 0;
    if(second != nullptr)
    {
      for(; i + width <= frames; i += width)
      {
        store(narrowed(load<Lane>(first + i)), first_out + i);
        store(narrowed(load<Lane>(second + i)), second_out + i);
      }
    }
    else
    {
      for(; i + width <= frames; i += width)
        store(narrowed(load<Lane>(first + i)), first_out + i);
    }
    for(; i < frames; ++i)
    {
      first_out[i] = narrowed(first[i]);
      if(second != nullptr)
        second_out[i] = narrowed(second[i]);
    }
  }

  /// The two conversions in the pairs form and the wide one.
  void widen_pairs(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);
  void narrow_pairs(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);
  void widen_wide(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);
  void narrow_wide(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);
}
