#include "tools/render/Levels.h"

#include <algorithm>
#include <cmath>

namespace DravelinRender
{
  double power_db(double power)
  {
    return power > 1e-20 ? 10.0 * std::log10(power) : -200.0;
  }

  std::vector<double> window_levels(const std::vector<std::vector<double>>& channels, int64_t window)
  {
    std::vector<double> levels;
    if(channels.empty() || window < 1)
    {
      return levels;
    }
    const auto frames = static_cast<int64_t>(channels.front().size());
    for(int64_t start = 0; start < frames; start += window)
    {
      const int64_t count = std::min(window, frames - start);
      double sum = 0.0;
      for(const std::vector<double>& channel : channels)
      {
        for(int64_t i = start; i < start + count; ++i)
        {
          sum += channel[static_cast<size_t>(i)] * channel[static_cast<size_t>(i)];
        }
      }
      levels.push_back(power_db(sum / static_cast<double>(count * static_cast<int64_t>(channels.size()))));
    }
    return levels;
  }

  double level_db(const std::vector<double>& channel, int64_t begin, int64_t count)
  {
    double sum = 0.0;
    for(int64_t i = begin; i < begin + count; ++i)
    {
      sum += channel[static_cast<size_t>(i)] * channel[static_cast<size_t>(i)];
    }
    return power_db(count > 0 ? sum / static_cast<double>(count) : 0.0);
  }
}
