#pragma once

#include <array>

#include "core/FusedGroup.h"
#include "filters/DetectorChain.h"

namespace Sonel
{
  /// Both sections' detectors as one group for the pipeline sink: one loop computes the recursions of
  /// both sections' samples side by side, in the lanes of a vector for doubles. While a curve refills,
  /// it takes its direct path between the paired recursions. Fused while both chains are.
  template<typename DataType>
  class DetectorPair final : public FusedGroup
  {
  public:
    DetectorPair(DetectorChain<DataType>& first, DetectorChain<DataType>& second);

    std::span<BaseFilter* const> members() const override { return all; }
    bool connected() const override;
    bool compute_fused(int64_t size, uint32_t kept) override;

  private:
    DetectorChain<DataType>& first;
    DetectorChain<DataType>& second;
    const std::array<BaseFilter*, 6> all;
    // wide_forms(), read once: a global read every block may be a cache miss.
    const bool wide;
  };

  extern template class DetectorPair<float>;
  extern template class DetectorPair<double>;
}
