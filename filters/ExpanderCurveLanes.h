// The direct path of the expander's curve (GainColoredExpanderFilter), several samples at a time.
#pragma once

#include <cstdint>

namespace Sonel::ExpanderCurveLanes
{
  struct Shape
  {
    double ratio, softness, color, quality;
    /// A ratio of 1 with a finite softness: the expander's term is exactly 1.
    bool unity;
    /// A color other than 0 (the curve returns the expander's term alone for a color of 0).
    bool colored;
  };

  /// Samples per call at most.
  constexpr int chunk = 64;

  /// gain[i] for the normalised inputs u = inverse × in[i] (finite, >= 0), i < count, count <= chunk and a
  /// multiple of 4. kept[i] is all ones where gain[i] is within 3e-13 relative of the curve (or equal to it), 0
  /// where the caller must evaluate the curve itself; true when every lane is kept. Every evaluation gives
  /// the same bits.
  using Evaluation = bool (*)(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape);

  /// The pairs form and the wide one (core/WideForms.h).
  bool evaluate_pairs(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape);
  bool evaluate_wide(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape);

  /// An evaluation's forms: the pairs form; the wide form, null where this processor does not run it; the one
  /// to use.
  struct Forms
  {
    Evaluation pairs, wide, widest;
  };
  /// The direct path's forms.
  Forms direct();

  /// The refill's evaluation: gain[i] with the curve's own bits where kept[i] is all ones (the inputs u = inverse
  /// × in[i] and the terms on the ordinary ground of the curve's steps), 0 where the caller must evaluate the
  /// curve itself; true when every lane is kept. The shape's unity flag is not read (the curve's own test of a
  /// ratio of 1 is made). Every form gives the same bits.
  bool exact_pairs(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape);
  bool exact_wide(const double* in, double inverse, double* gain, uint64_t* kept, int count, const Shape& shape);
  Forms exact();
}
