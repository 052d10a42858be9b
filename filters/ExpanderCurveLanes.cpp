#include "filters/ExpanderCurveLanes.h"

#include "filters/ExpanderCurveLanesBody.h"

namespace Sonel::ExpanderCurveLanes
{
#if defined(SONEL_CURVE_QUADS)
  // Built with AVX2 in a file of its own.
  void evaluate_quads(const double* u, double* gain, uint64_t* kept, int count, const Shape& shape);
#endif

  namespace
  {
    void evaluate_pairs(const double* u, double* gain, uint64_t* kept, int count, const Shape& shape)
    {
      evaluate<Sonel::Math::Vectors::Pair>(u, gain, kept, count, shape);
    }

    // Chosen once at load time, so that no block ever waits on a guarded initialisation.
    const Evaluation chosen_quads = [] {
#if defined(SONEL_CURVE_QUADS)
      __builtin_cpu_init();
      if(__builtin_cpu_supports("avx2"))
        return &evaluate_quads;
#endif
      return static_cast<Evaluation>(nullptr);
    }();
  }

  Evaluation pairs()
  {
    return &evaluate_pairs;
  }

  Evaluation quads()
  {
    return chosen_quads;
  }

  Evaluation widest()
  {
    return chosen_quads != nullptr ? chosen_quads : &evaluate_pairs;
  }
}
