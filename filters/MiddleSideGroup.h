#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/FusedGroup.h"
#include "filters/DetectorPair.h"
#include "filters/GainMixGroup.h"
#include "filters/MiddleSideScaleGroup.h"

namespace Sonel
{
  /// A middle/side expander's way in, both sections' detectors and its gain stage back out, as one group:
  /// the gain stage computes the audio's middle and side itself from the left and right audio, so that
  /// they are never stored where nothing outside the group reads them; the detection's way in and the
  /// detectors run their own loops. Fused while its three groups are, the detectors reading the scaled
  /// detection and the gain stage the scaled audio; for doubles.
  class MiddleSideGroup final : public FusedGroup
  {
  public:
    MiddleSideGroup(MiddleSideScaleGroup<double>& way_in, DetectorPair<double>& detectors,
                    GainMixGroup<double>& gain_stage);

    std::span<BaseFilter* const> members() const override { return all; }
    bool connected() const override;
    bool compute_fused(int64_t size, uint32_t kept) override;

  private:
    MiddleSideScaleGroup<double>& way_in;
    DetectorPair<double>& detectors;
    GainMixGroup<double>& gain_stage;
    std::array<BaseFilter*, 15> all;
  };
}
