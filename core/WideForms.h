// The one choice of vector width, made once at load: the kernels' pairs form (SSE2 on x86, NEON on
// aarch64, plain lanes elsewhere) or their wide form, built for AVX2 by the files cmake/SimdForms.cmake
// adds. Every form makes the same operations in the same order, so they all give the same bits.
#pragma once

namespace Sonel
{
  /// Whether this build has the wide forms and the processor runs them; fixed at load time.
  bool wide_forms();
}
