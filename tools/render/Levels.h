// Level measurements on planar audio.
#pragma once

#include <cstdint>
#include <vector>

namespace DravelinRender
{
  /// Power in decibels, with silence at a floor of -200 dB.
  double power_db(double power);

  /// Mean power over all `channels` of each window of `window` samples, in dB.
  std::vector<double> window_levels(const std::vector<std::vector<double>>& channels, int64_t window);

  /// Mean power of one channel from `begin` for `count` samples, in dB.
  double level_db(const std::vector<double>& channel, int64_t begin, int64_t count);
}
