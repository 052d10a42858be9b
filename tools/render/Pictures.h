// The two pictures of a run: envelopes and gain over time, and the static transfer curve.
#pragma once

#include "tools/render/AudioFile.h"
#include "tools/render/Chart.h"
#include "tools/render/TransferCurve.h"

#include <string>

namespace DravelinRender
{
  /// Input, output (and side-chain, when not null) envelopes in dB and the gain the run applied.
  Chart render_chart(const Audio& input, const Audio& output, const Audio* sidechain, const std::string& title,
                     const std::string& subtitle);

  /// Output level against detection level for both sections, with the unchanged level and the thresholds.
  Chart curve_chart(const TransferCurve& curve, const double thresholds_db[2], const std::string& subtitle);
}
