#pragma once

#include <array>

#include "core/FusedGroup.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/GainFilter.h"
#include "filters/PowerFilter.h"
#include "filters/SumFilter.h"

namespace Sonel
{
  /// The linked detection of a stereo expander as one group for the pipeline sink: both sections' power
  /// estimates, their sum, and one gain curve and smoother reading it, in one loop, the two recursions side
  /// by side in the lanes of a vector for doubles. While the curve refills, it takes its direct path between
  /// the recursions; a float curve refilling computes the members one by one.
  template<typename DataType>
  class LinkedDetector final : public FusedGroup
  {
  public:
    LinkedDetector(PowerFilter<DataType>& power1, PowerFilter<DataType>& power2, SumFilter<DataType>& sum,
                   GainFilter<DataType>& curve, AttackReleaseFilter<DataType>& smoother);

    std::span<BaseFilter* const> members() const override { return all; }
    bool connected() const override;
    bool compute_fused(int64_t size, uint32_t kept) override;

  private:
    PowerFilter<DataType>& power1;
    PowerFilter<DataType>& power2;
    SumFilter<DataType>& sum;
    GainFilter<DataType>& curve;
    AttackReleaseFilter<DataType>& smoother;
    const std::array<BaseFilter*, 5> all;
    // wide_forms(), read once: a global read every block may be a cache miss.
    const bool wide;
  };

  extern template class LinkedDetector<float>;
  extern template class LinkedDetector<double>;
}
