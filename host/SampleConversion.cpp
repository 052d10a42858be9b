/*
 * Converts two channels per call between the host's floats and the graph's doubles, clamping
 * finite values to the float range on the way back. A caller picks a pair of function pointers
 * once, through pairs, quads or widest, and then calls them for each slice. The wide versions
 * reuse the narrower code for their loop body or their last samples, which keeps the results
 * identical. No state is kept between calls.
 */
#include "host/SampleConversion.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(SONEL_WIDE_LOOPS)
#include <immintrin.h>
#endif

#include "core/WideLoops.h"

namespace SampleConversion
{
  namespace
  {
    // The largest finite float, held as a double so the clamp happens before the conversion: 1e39
    // becomes about 3.4e38 instead of infinity.
    constexpr double largest = std::numeric_limits<float>::max();

    // Forced inline so that the loop is compiled inside each caller, with the instruction set that
    // caller is built for.
    [[gnu::always_inline]] inline void widen_both(const float* first, const float* second, double* first_wide,
                                                  double* second_wide, int32_t frames)
    {
      for(int32_t i = 0; i < frames; ++i)
      {
        first_wide[i] = first[i];
        second_wide[i] = second[i];
      }
    }

    void widen_pairs(const float* first, const float* second, double* first_wide, double* second_wide, int32_t frames)
    {
      widen_both(first, second, first_wide, second_wide, frames);
    }

    void narrow_pairs(const double* first, const double* second, float* first_out, float* second_out, int32_t frames)
    {
      // Shared by the vector loop and the scalar tail: for 7 frames the pairs cover 0 to 5 and the
      // tail converts sample 6. Without SSE2 the tail does everything from 0.
      int32_t i = 0;
#if defined(__SSE2__)
      // The compilers keep the scalar form below as a compare and jump per sample.
      const __m128d low = _mm_set1_pd(-largest), high = _mm_set1_pd(largest);
      // The sample as the second operand: a NaN comes out as it went in.
      const auto narrowed = [&](const double* at) { return _mm_cvtpd_ps(_mm_min_pd(high, _mm_max_pd(low, _mm_loadu_pd(at)))); };
      if(second != nullptr)
      {
        for(; i + 2 <= frames; i += 2)
        {
          // The conversion leaves two floats in the low half of the register, and just those 8
          // bytes are stored.
          _mm_storel_pi(reinterpret_cast<__m64*>(first_out + i), narrowed(first + i));
          _mm_storel_pi(reinterpret_cast<__m64*>(second_out + i), narrowed(second + i));
        }
      }
      else
      {
        for(; i + 2 <= frames; i += 2)
          _mm_storel_pi(reinterpret_cast<__m64*>(first_out + i), narrowed(first + i));
      }
#endif
      for(; i < frames; ++i)
      {
        // The sample must stay the first argument of max and min: both return it when a comparison
        // with NaN is false.
        first_out[i] = static_cast<float>(std::min(std::max(first[i], -largest), largest));
        if(second != nullptr)
          second_out[i] = static_cast<float>(std::min(std::max(second[i], -largest), largest));
      }
    }

#if defined(SONEL_WIDE_LOOPS)
    SONEL_WIDE_CLONE void widen_quads(const float* first, const float* second, double* first_wide, double* second_wide,
                                      int32_t frames)
    {
      widen_both(first, second, first_wide, second_wide, frames);
    }

    // As narrow_pairs, four samples at a time; the last few go through it. (No lambda here: it would
    // not inherit the target.)
    SONEL_WIDE_CLONE void narrow_quads(const double* first, const double* second, float* first_out, float* second_out,
                                       int32_t frames)
    {
      const __m256d low = _mm256_set1_pd(-largest), high = _mm256_set1_pd(largest);
      const bool both = second != nullptr;
      int32_t i = 0;
      for(; i + 4 <= frames; i += 4)
      {
        _mm_storeu_ps(first_out + i, _mm256_cvtpd_ps(_mm256_min_pd(high, _mm256_max_pd(low, _mm256_loadu_pd(first + i)))));
        if(both)
          _mm_storeu_ps(second_out + i, _mm256_cvtpd_ps(_mm256_min_pd(high, _mm256_max_pd(low, _mm256_loadu_pd(second + i)))));
      }
      // For 10 frames, 8 go in fours and 2 go on from here. A null second channel is passed on as
      // null, not offset by i, so narrow_pairs still recognises it.
      if(i < frames)
        narrow_pairs(first + i, both ? second + i : nullptr, first_out + i, both ? second_out + i : nullptr, frames - i);
    }
#endif
  }

  Ways pairs()
  {
    return {&widen_pairs, &narrow_pairs};
  }

  Ways quads()
  {
#if defined(SONEL_WIDE_LOOPS)
    if(Sonel::wide_loops())
      return {&widen_quads, &narrow_quads};
#endif
    // Both pointers are null together, so a caller must test before calling; widest needs to look
    // at only one of them.
    return {nullptr, nullptr};
  }

  Ways widest()
  {
    const Ways wide = quads();
    return wide.narrow != nullptr ? wide : pairs();
  }
}
