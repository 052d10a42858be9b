// The two pictures of a run: envelopes and gain over time, and the static transfer curve.
#pragma once

#include "tools/render/Chart.h"
#include "tools/render/Levels.h"
#include "tools/render/TransferCurve.h"

#include <cstdint>
#include <string>

namespace DravelinRender
{
  /// What the envelope picture needs of a run, gathered while it streams: per-channel levels of the
  /// input, the side-chain and the output, as left/right or (with "Middle/Side processing") middle/side.
  struct RunEnvelopes
  {
    RunEnvelopes(int sample_rate, int64_t frames);

    int sample_rate;
    int64_t frames;
    int64_t window; // samples per point: 10 ms, more for long files so a picture keeps a few thousand
    bool middle_side = false;
    bool has_sidechain = false;
    Envelope input;
    Envelope sidechain;
    Envelope output;
  };

  Chart render_chart(const RunEnvelopes& envelopes, const std::string& title, const std::string& subtitle);

  /// One section's settings, for the transfer curve's legend.
  struct SectionSettings
  {
    bool enabled = true;
    double threshold_db = 0.0;
    std::string values; // "ratio 2.0, softness -2.0, ..."
  };

  /// Output level against detection level for both sections, with the unchanged level and the thresholds.
  Chart curve_chart(const TransferCurve& curve, const SectionSettings sections[2], const std::string& subtitle);
}
