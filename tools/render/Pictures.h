// The two pictures of a run: envelopes and gain over time, and the static transfer curve.
#pragma once

#include "tools/render/Chart.h"
#include "tools/render/Levels.h"
#include "tools/render/TransferCurve.h"

#include <array>
#include <cstdint>
#include <string>

namespace DravelinRender
{
  /// What the envelope picture needs of a run, gathered while it streams: per channel, the RMS level
  /// of every 10 ms of the input, the side-chain and the output, and the gain between them, as the
  /// least and greatest value per column of the picture. Memory does not grow with the length.
  class RunEnvelopes
  {
  public:
    /// `channels` 1 (a mono file: its own input and output) or 2 (left/right or middle/side); the
    /// picture covers frames `first` to `end`.
    RunEnvelopes(int sample_rate, int channels, bool has_sidechain, int64_t first, int64_t end);

    /// The next `count` frames of each shown channel; `sidechain` is null without a side-chain.
    void add(const double* const* input, const double* const* sidechain, const double* const* output, int64_t count);
    /// Counts the last, shorter window.
    void finish();

    int sample_rate;
    int channels;
    bool middle_side = false;
    bool has_sidechain;
    int64_t first, end;
    int64_t window; // samples per RMS level
    std::array<Band, 2> input, sidechain, output, gain;

  private:
    void close_window();

    int64_t position = 0; // frames added
    int64_t filled = 0; // of the current window
    std::array<double, 2> input_sum{}, sidechain_sum{}, output_sum{};
  };
  Chart render_chart(const RunEnvelopes& envelopes, const std::string& title, const std::string& subtitle);

  /// One section's settings, for the transfer curve's legend.
  struct SectionSettings
  {
    bool enabled = true;
    bool follows_first = false; // linked: section 2's own settings have no effect
    double threshold_db = 0.0;
    std::string values; // "ratio 2.0, softness -2.0, ..."
  };

  /// Output level against detection level for both sections, with the unchanged level and the thresholds.
  Chart curve_chart(const TransferCurve& curve, const SectionSettings sections[2], const std::string& subtitle);
}
