// The caller's floating-point environment, given back whole when a host call ends.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__linux__)
#define DRAVELIN_HOST_FLOAT_X86_64 1
#elif defined(__i386__) || defined(__x86_64__)
#define DRAVELIN_HOST_FLOAT_X86 1
#elif defined(__aarch64__)
#define DRAVELIN_HOST_FLOAT_ARM64 1
#else
#include <cfenv>
#endif

/// Saves the host thread's floating-point environment (rounding, flush and mask bits and the sticky
/// exception flags: MXCSR and the x87 environment on x86, FPCR and FPSR on ARM) and restores it at every
/// exit of its scope. Blocks raise flags (a NaN narrowed to 32 bits, a denormal recursion, an overflowing
/// preset index); a host that reads its own flags afterwards sees only what it raised itself. The
/// registers are read and written directly: MinGW's fesetenv keeps the flags raised since fegetenv.
/// On x86-64 Linux the plug-in and glibc's double functions compute in SSE only and nothing touches the
/// x87 unit, so MXCSR is the whole environment a call can change: the x87 environment's save and restore
/// cost a few hundred cycles, as much as a tenth of a short block. (MinGW's functions use the x87 unit.)
class ScopedHostFloatEnvironment
{
public:
  ScopedHostFloatEnvironment()
  {
#if defined(DRAVELIN_HOST_FLOAT_X86_64)
    asm volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
#elif defined(DRAVELIN_HOST_FLOAT_X86)
    // fnstenv masks the x87 exceptions until fldenv puts the host's masks back.
    asm volatile("fnstenv %0" : "=m"(x87) : : "memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
#elif defined(DRAVELIN_HOST_FLOAT_ARM64)
    asm volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    asm volatile("mrs %0, fpsr" : "=r"(fpsr) : : "memory");
#else
    std::fegetenv(&saved);
#endif
  }

  ~ScopedHostFloatEnvironment()
  {
#if defined(DRAVELIN_HOST_FLOAT_X86_64)
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#elif defined(DRAVELIN_HOST_FLOAT_X86)
    // The host's control word and exception flags over the x87 stack as it is now: a result returned in
    // st(0) (32-bit x86) stays valid.
    uint8_t now[28];
    asm volatile("fnstenv %0" : "=m"(now) : : "memory");
    constexpr uint8_t stack_top_bits = 0x38;  // bits 11-13 of the status word, in its high byte
    now[0] = x87[0];
    now[1] = x87[1];
    now[4] = x87[4];
    now[5] = static_cast<uint8_t>((x87[5] & ~stack_top_bits) | (now[5] & stack_top_bits));
    asm volatile("fldenv %0" : : "m"(now) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#elif defined(DRAVELIN_HOST_FLOAT_ARM64)
    asm volatile("msr fpcr, %0" : : "r"(fpcr) : "memory");
    asm volatile("msr fpsr, %0" : : "r"(fpsr) : "memory");
#else
    std::fesetenv(&saved);
#endif
  }

  ScopedHostFloatEnvironment(const ScopedHostFloatEnvironment&) = delete;
  ScopedHostFloatEnvironment& operator=(const ScopedHostFloatEnvironment&) = delete;

private:
#if defined(DRAVELIN_HOST_FLOAT_X86_64)
  uint32_t mxcsr;
#elif defined(DRAVELIN_HOST_FLOAT_X86)
  uint8_t x87[28];  // the 32-bit protected-mode x87 environment: control, status and tag words, last operation
  uint32_t mxcsr;
#elif defined(DRAVELIN_HOST_FLOAT_ARM64)
  uint64_t fpcr;
  uint64_t fpsr;
#else
  std::fenv_t saved;
#endif
};
