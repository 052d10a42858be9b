#pragma once

#include <array>

#include "core/FusedGroup.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/GainFilter.h"
#include "filters/PowerFilter.h"

namespace Sonel
{
  /// The detector of an expander section, power estimate → gain curve → gain smoother, as one chain
  /// for the pipeline sink: one loop computes the three recursions of a sample together. Fused while
  /// each member has one channel and the curve reads its table; otherwise the members compute one by
  /// one. Two sections together are a DetectorPair.
  template<typename DataType>
  class DetectorChain final : public FusedGroup
  {
  public:
    DetectorChain(PowerFilter<DataType>& power, GainFilter<DataType>& curve, AttackReleaseFilter<DataType>& smoother);

    std::span<BaseFilter* const> members() const override { return chain; }
    bool connected() const override;
    /// Stores every member's outputs, whatever is kept.
    bool compute_fused(int64_t size, uint32_t kept) override;

    PowerFilter<DataType>& power;
    GainFilter<DataType>& curve;
    AttackReleaseFilter<DataType>& smoother;

  private:
    const std::array<BaseFilter*, 3> chain;
  };

  extern template class DetectorChain<float>;
  extern template class DetectorChain<double>;
}
