// Loops over plain arrays of doubles, four at a time where the processor has AVX: chosen at run time,
// with the same bits as two at a time (no fused multiply-add; each operation rounds as it does in SSE2).
#pragma once

namespace Sonel
{
  /// Whether this build has AVX clones of its array loops and the processor runs them; fixed at load time.
  bool wide_loops();
}

// On x86-64 builds other than Windows, where GCC cannot align the stack for AVX values.
#if defined(SONEL_WIDE_LOOPS)
#define SONEL_WIDE_CLONE [[gnu::target("avx")]]
#endif
