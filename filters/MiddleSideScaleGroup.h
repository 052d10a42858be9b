#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/FusedGroup.h"
#include "filters/MiddleSideFilter.h"
#include "filters/VolumeFilter.h"

namespace Sonel
{
  /// Two middle/side matrices and the four-channel VolumeFilter scaling their outputs (the first
  /// matrix's middle and side, then the second's), in one loop: the way into middle/side of an
  /// expander's audio and detection. Every member's outputs are written, to the bits of the
  /// filters one by one.
  template<typename DataType>
  class MiddleSideScaleGroup final : public FusedGroup
  {
  public:
    MiddleSideScaleGroup(MiddleSideFilter<DataType>& first, MiddleSideFilter<DataType>& second, VolumeFilter<DataType>& scale);

    std::span<BaseFilter* const> members() const override { return all; }
    bool connected() const override;
    bool compute_fused(int64_t size, uint32_t kept) override;
    /// Whether the owner vouches, until told otherwise, that every input sample is below 2^128 in
    /// magnitude, as a finite 32-bit sample is: with a scale below 2^64 (checked here) no result can then
    /// leave the finite doubles and the loop skips the saturation, to the same bits.
    void set_bounded(bool inputs_bounded) { bounded = inputs_bounded; }

    /// The detection's way in alone (the second matrix and its half of the scale), for a loop that computes
    /// the audio's itself; the members prepared as for compute_fused.
    void compute_detection(int64_t size, uint32_t kept);
    /// Whether the steps need not saturate (set_bounded).
    bool exact() const { return bounded && std::abs(scale.get_volume()) < 0x1p64; }

  private:
    void run(int64_t size, uint32_t kept, bool with_audio);

    MiddleSideFilter<DataType>& first;
    MiddleSideFilter<DataType>& second;
    VolumeFilter<DataType>& scale;
    const std::array<BaseFilter*, 3> all;
    // wide_forms(), read once: a global read every block may be a cache miss.
    const bool wide;
    bool bounded = false;
  };

  extern template class MiddleSideScaleGroup<float>;
  extern template class MiddleSideScaleGroup<double>;
}
