// Level measurements on planar audio.
#pragma once

#include <cstdint>
#include <vector>

namespace DravelinRender
{
  /// Power in decibels, with silence at a floor of -200 dB.
  double power_db(double power);

  /// Mean power of one channel from `begin` for `count` samples, in dB.
  double level_db(const std::vector<double>& channel, int64_t begin, int64_t count);

  /// Mean power per window of `window` samples of each of `channels` channels, gathered block by
  /// block as the audio streams past: memory grows with the number of windows only.
  class Envelope
  {
  public:
    Envelope(int channels, int64_t window);

    /// Appends `count` samples of each channel.
    void add(const double* const* channels, int64_t count);
    /// The level of each window of `channel` in dB (the last window may be shorter).
    std::vector<double> levels_db(int channel) const;

  private:
    int64_t window;
    int64_t filled = 0; // samples in the last window
    std::vector<std::vector<double>> sums;
  };
}
