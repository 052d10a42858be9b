#pragma once

/// Indices of Dravelin's parameters, as the host and the saved state know them.
namespace DravelinParams
{
  enum Index : int
  {
    middle_side,
    link_channels,
    enable_ch1,
    enable_ch2,
    rms_ch1,
    attack_ch1,
    release_ch1,
    threshold_ch1,
    ratio_ch1,
    softness_ch1,
    color_ch1,
    quality_ch1,
    makeup_ch1,
    rms_ch2,
    attack_ch2,
    release_ch2,
    threshold_ch2,
    ratio_ch2,
    softness_ch2,
    color_ch2,
    quality_ch2,
    makeup_ch2,
    sidechain,
    dry_wet_mix,
    count
  };

  /// The nine settings of a section, as offsets from the section's first index.
  enum SectionSetting : int
  {
    rms,
    attack,
    release,
    threshold,
    ratio,
    softness,
    color,
    quality,
    makeup,
    section_size
  };

  /// First index of section 1 and of section 2.
  constexpr int section_first[2] = {rms_ch1, rms_ch2};
}
