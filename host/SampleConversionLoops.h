// The loops of the host's sample conversion, for each form: only the loops' shape is here, the step of a
// sample is written once over its lane type.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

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

  /// A plain loop the compiler vectorises for its form; true when every sample is finite: the largest of
  /// the bits without the sign (a shift and a max per vector, no branch per sample) is below an
  /// infinity's.
  [[gnu::always_inline]] inline bool widen(const float* first, const float* second, double* first_wide,
                                           double* second_wide, int32_t frames)
  {
    uint32_t largest = 0;
    for(int32_t i = 0; i < frames; ++i)
    {
      first_wide[i] = first[i];
      second_wide[i] = second[i];
      largest = std::max(largest, std::max(std::bit_cast<uint32_t>(first[i]) << 1, std::bit_cast<uint32_t>(second[i]) << 1));
    }
    return largest < 0xFF000000u;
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

  /// True when every sample is zero, of either sign: an OR over the bits, `Bits` (a vector of whole numbers
  /// of the core's vocabulary) at a time, the last few one at a time, without a compare and branch per sample.
  template<class Bits, class Sample>
  [[gnu::always_inline]] inline bool silent(const Sample* samples, int32_t frames)
  {
    using Word = std::conditional_t<sizeof(Sample) == 4, uint32_t, uint64_t>;
    constexpr int32_t step = sizeof(Bits) / sizeof(Sample);
    Bits bits{};
    int32_t i = 0;
#pragma GCC unroll 4
    for(; i + step <= frames; i += step)
      bits |= Sonel::Math::Vectors::load<Bits>(samples + i);
    uint64_t all = 0;
    for(size_t lane = 0; lane < sizeof(Bits) / sizeof(uint64_t); ++lane)
      all |= bits[lane];
    for(; i < frames; ++i)
      all |= std::bit_cast<Word>(samples[i]);
    // Every bit but the signs.
    constexpr uint64_t magnitudes = sizeof(Sample) == 4 ? 0x7fffffff7fffffffull : 0x7fffffffffffffffull;
    return (all & magnitudes) == 0;
  }

  /// The two conversions and the test for silence in the pairs form and the wide one.
  bool widen_pairs(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);
  void narrow_pairs(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);
  bool widen_wide(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames);
  void narrow_wide(const double* first, const double* second, float* first_out, float* second_out, int32_t frames);
  bool silent_pairs(const float* samples, int32_t frames);
  bool silent_wide(const float* samples, int32_t frames);
}
