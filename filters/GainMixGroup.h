#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/FusedGroup.h"
#include "filters/ApplyGainFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel
{
  /// The gain stage of a stereo expander in one loop: an ApplyGainFilter of two channels, a
  /// VolumeFilter on each of its outputs, and a DryWetFilter taking each volume's output as the
  /// first input of its pair (the second, dry, computed before the group); in middle/side, a
  /// MiddleSideFilter and a two-channel VolumeFilter between the volumes and the mix.
  /// Every kept member's outputs are written, to the bits of the filters one by one.
  template<typename DataType>
  class GainMixGroup final : public FusedGroup
  {
  public:
    GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1, VolumeFilter<DataType>& volume2,
                 DryWetFilter<DataType>& mix);
    GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1, VolumeFilter<DataType>& volume2,
                 MiddleSideFilter<DataType>& matrix, VolumeFilter<DataType>& scale, DryWetFilter<DataType>& mix);

    std::span<BaseFilter* const> members() const override { return std::span(all).first(count); }
    bool connected() const override;
    bool compute_fused(int64_t size, uint32_t kept) override;
    /// Whether the owner vouches, until told otherwise, that every input sample of the group (gains
    /// included) is below 2^130 in magnitude, as a finite 32-bit sample or the sum of two is: with volumes
    /// below 2^64 (checked here) no result can then leave the finite doubles and the loop skips the
    /// saturation, to the same bits.
    void set_bounded(bool inputs_bounded) { bounded = inputs_bounded; }

    /// The left and right audio whose way into middle/side (middle and side scaled by `gain`, saturating
    /// unless `exact`) gives the gain's audio inputs.
    struct Through
    {
      const DataType* left;
      const DataType* right;
      double gain;
      bool exact;
    };
    /// compute_fused with the gain's audio computed in the loop from `way_in` instead of read; the matrix's
    /// group only, and only where the way in's steps saturate as the loop's do (false otherwise, nothing
    /// computed).
    bool compute_fused_through(int64_t size, uint32_t kept, const Through& way_in);

  private:
    bool run(int64_t size, uint32_t kept, const Through* way_in);

    ApplyGainFilter<DataType>& gain;
    std::array<VolumeFilter<DataType>*, 2> volumes;
    MiddleSideFilter<DataType>* matrix = nullptr;
    VolumeFilter<DataType>* scale = nullptr;
    DryWetFilter<DataType>& mix;
    const std::array<BaseFilter*, 6> all;
    const size_t count;
    // wide_forms(), read once: a global read every block may be a cache miss.
    const bool wide;
    bool bounded = false;
  };

  extern template class GainMixGroup<float>;
  extern template class GainMixGroup<double>;
}
