#pragma once

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Left/right to middle/side matrix, unscaled: middle = L + R, side = L - R.
  /// Applying it twice doubles the signal; callers scale by sqrt(0.5) where needed.
  template<typename DataType>
  class MiddleSideFilter : public TypedBaseFilter<DataType>
  {
  public:
    MiddleSideFilter();
    ~MiddleSideFilter() override;

    /// One sample: what compute_block and a loop computing this filter with others make.
    static DataType middle_of(DataType left, DataType right) { return left + right; }
    static DataType side_of(DataType left, DataType right) { return left - right; }

  protected:
    // Computes this filter in one loop with the rest of a gain stage, or of the way into middle/side.
    template<typename>
    friend class GainMixGroup;
    template<typename>
    friend class MiddleSideScaleGroup;

    void compute_block(int64_t size) override;
  };

  extern template class MiddleSideFilter<float>;
  extern template class MiddleSideFilter<double>;
}
