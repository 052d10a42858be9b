// Built with -mavx2; run only where the processor has it. Holds nothing but this one evaluation, so that
// no function shared with the rest of the program is built here with AVX2.
#include "filters/ExpanderCurveLanesBody.h"

namespace Sonel::ExpanderCurveLanes
{
  void evaluate_quads(const double* u, double* gain, uint64_t* kept, int count, const Shape& shape)
  {
    evaluate<Sonel::Math::Vectors::Quad>(u, gain, kept, count, shape);
  }
}
