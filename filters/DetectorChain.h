#pragma once

#include <array>

#include "core/FusedChain.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/GainFilter.h"
#include "filters/PowerFilter.h"

namespace Sonel
{
  /// The detector of an expander section, power estimate → gain curve → gain smoother, as one
  /// chain for the pipeline sink: one loop computes the three recursions of a sample together,
  /// and of both sections' samples when two detectors pair. Fused only while the curve reads
  /// its table and each member has one channel; otherwise the members compute one by one.
  template<typename DataType>
  class DetectorChain final : public FusedChain
  {
  public:
    DetectorChain(PowerFilter<DataType>& power, GainFilter<DataType>& curve, AttackReleaseFilter<DataType>& smoother);

    std::span<BaseFilter* const> members() const override { return chain; }
    bool compute_fused(int64_t size) override;
    bool compute_fused_with(FusedChain& twin, int64_t size) override;
    bool pairs_with(const FusedChain& twin) const override;

  private:
    PowerFilter<DataType>& power;
    GainFilter<DataType>& curve;
    AttackReleaseFilter<DataType>& smoother;
    const std::array<BaseFilter*, 3> chain;
    // wide_forms(), read once: a global read every block may be a cache miss.
    const bool wide;

    bool single_channel() const;
  };

  extern template class DetectorChain<float>;
  extern template class DetectorChain<double>;
}
