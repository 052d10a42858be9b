// The static transfer curve of both sections, measured by rendering steady levels through the plug-in.
#pragma once

#include "tools/render/Plugin.h"

#include <vector>

namespace DravelinRender
{
  struct TransferCurve
  {
    bool middle_side = false;
    std::vector<double> detection_db;      // level of the section's own signal
    std::vector<double> section_output_db[2];
  };

  /// Feeds constant levels from `lowest_db` to `highest_db` (one per `step_db`) to main and side-chain
  /// alike, holds each until the power estimate and the smoother have settled, and measures each
  /// section's output. Leaves `plugin` stopped.
  TransferCurve measure_transfer_curve(Plugin& plugin, int sample_rate, double lowest_db = -80.0,
                                       double highest_db = 0.0, double step_db = 0.5);
}
