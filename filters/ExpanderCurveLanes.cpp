/*
 * Builds the two-lane evaluations of the expander's curve and picks, for the direct path and the
 * refill, the form this processor can run.
 */
#include "filters/ExpanderCurveLanes.h"

#include "core/WideForms.h"
#include "filters/ExpanderCurveLanesBody.h"

namespace Sonel::ExpanderCurveLanes
{
  bool evaluate_pairs(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape)
  {
    return evaluate<Sonel::Math::Vectors::Pair>(in, inverse, gain, kept, count, shape);
  }

  bool exact_pairs(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape)
  {
    return evaluate_exact<Sonel::Math::Vectors::Pair>(in, inverse, gain, kept, count, shape);
  }

  namespace
  {
    // Without wide forms, widest falls back to pairs, so it can be called untested, while wide
    // must be checked for null.
    Forms forms(Evaluation pairs, Evaluation wide)
    {
      return {pairs, wide_forms() ? wide : nullptr, wide_forms() ? wide : pairs};
    }
  }

  Forms direct()
  {
    return forms(&evaluate_pairs, &evaluate_wide);
  }

  Forms exact()
  {
    return forms(&exact_pairs, &exact_wide);
  }
}
