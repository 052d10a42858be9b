#include "core/WideLoops.h"

namespace Sonel
{
  namespace
  {
    // Chosen once at load time, so that no block ever waits on a guarded initialisation.
    const bool avx_usable = [] {
#if defined(SONEL_WIDE_LOOPS)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx") != 0;
#else
      return false;
#endif
    }();
  }

  bool wide_loops()
  {
    return avx_usable;
  }
}
