#include "filters/ExpanderCurveLanes.h"

#include "core/WideForms.h"
#include "filters/ExpanderCurveLanesBody.h"

namespace Sonel::ExpanderCurveLanes
{
  bool evaluate_pairs(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape)
  {
    return evaluate<Sonel::Math::Vectors::Pair>(in, inverse, gain, kept, count, shape);
  }

  Evaluation pairs()
  {
    return &evaluate_pairs;
  }

  Evaluation wide()
  {
    return wide_forms() ? &evaluate_wide : nullptr;
  }

  Evaluation widest()
  {
    return wide_forms() ? &evaluate_wide : &evaluate_pairs;
  }
}
