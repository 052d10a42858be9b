#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define DRAVELIN_DENORMALS_MXCSR 1
#elif defined(__aarch64__)
#define DRAVELIN_DENORMALS_FPCR 1
#endif

/// Flushes subnormal results and operands to zero for its scope, then gives the caller back its
/// own floating-point mode. The one-pole recursions decay into the subnormal range after a long
/// silence, where every sample would otherwise cost many times its usual price.
class ScopedFlushDenormals
{
public:
  ScopedFlushDenormals()
  {
#if defined(DRAVELIN_DENORMALS_MXCSR)
    // Hosts that flush already keep their mode: writing the register is not free.
    saved = _mm_getcsr();
    if((saved & (flush_to_zero | denormals_are_zero)) != (flush_to_zero | denormals_are_zero))
      _mm_setcsr(saved | flush_to_zero | denormals_are_zero);
#elif defined(DRAVELIN_DENORMALS_FPCR)
    asm volatile("mrs %0, fpcr" : "=r"(saved));
    asm volatile("msr fpcr, %0" : : "r"(saved | flush_to_zero));
#endif
  }

  ~ScopedFlushDenormals()
  {
#if defined(DRAVELIN_DENORMALS_MXCSR)
    if((saved & (flush_to_zero | denormals_are_zero)) != (flush_to_zero | denormals_are_zero))
      _mm_setcsr(saved);
#elif defined(DRAVELIN_DENORMALS_FPCR)
    asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
  }

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(DRAVELIN_DENORMALS_MXCSR)
  static constexpr unsigned int flush_to_zero = 0x8000;
  static constexpr unsigned int denormals_are_zero = 0x0040;
  unsigned int saved = 0;
#elif defined(DRAVELIN_DENORMALS_FPCR)
  static constexpr uint64_t flush_to_zero = uint64_t{1} << 24;
  uint64_t saved = 0;
#endif
};
