// The wide forms of the filters' kernels (cmake/SimdForms.cmake): built for AVX2 where the build has
// wide forms, and then run only where the processor has it (core/WideForms.h); elsewhere the same
// kernels again in the pairs form, never chosen. Nothing but these entry points is defined here, every
// step inlined into them, so that no function shared with the rest of the program is built with AVX2.
#include "filters/DetectorLoops.h"
#include "filters/ExpanderCurveLanesBody.h"
#include "filters/GainMixLoops.h"
#include "filters/MiddleSideScaleLoops.h"

namespace Sonel
{
  // The detector pair keeps two sections in a pair's lanes: here in AVX's three-operand encoding, with
  // one blend for each choice.
  void DetectorLoops::run_wide(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill, bool stored)
  {
    run(a, b, size, refill, stored);
  }

  void DetectorLoops::run_linked_wide(Linked<double>& l, int64_t size, const Refill& refill, bool stored)
  {
    run_linked(l, size, refill, stored);
  }

  bool ExpanderCurveLanes::evaluate_wide(const double* in, double inverse, double* gain, uint64_t* kept, int count,
                                         const Shape& shape)
  {
    return evaluate<Math::Vectors::Widest>(in, inverse, gain, kept, count, shape);
  }

  bool ExpanderCurveLanes::exact_wide(const double* in, double inverse, double* gain, uint64_t* kept, int count,
                                      const Shape& shape)
  {
    return evaluate_exact<Math::Vectors::Widest>(in, inverse, gain, kept, count, shape);
  }

  template<typename DataType>
  void GainMixLoops::run_wide(const MixArrays<DataType>& a, int64_t size)
  {
    run(a, size);
  }
  template void GainMixLoops::run_wide<float>(const MixArrays<float>&, int64_t);
  template void GainMixLoops::run_wide<double>(const MixArrays<double>&, int64_t);

  template<typename DataType>
  void MiddleSideScaleLoops::run_wide(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded,
                                      bool stored, bool audio)
  {
    run_arrays(in, out, size, gain, bounded, stored, audio);
  }
  template void MiddleSideScaleLoops::run_wide<float>(const float* const*, float* const*, int64_t, double, bool, bool, bool);
  template void MiddleSideScaleLoops::run_wide<double>(const double* const*, double* const*, int64_t, double, bool, bool,
                                                       bool);
}
