#include "core/WideForms.h"

namespace Sonel
{
  namespace
  {
    // The one processor probe, at load time, so that no block ever waits on a guarded initialisation.
    const bool wide_usable = [] {
#if defined(SONEL_WIDE_FORMS)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
    }();
  }

  bool wide_forms()
  {
    return wide_usable;
  }
}
