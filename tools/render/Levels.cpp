/*
 * Turns samples into decibels of mean power, either for one stretch of a channel or window by
 * window over a stream. The streaming class keeps only sums of squares and divides them when the
 * levels are asked for.
 */
#include "tools/render/Levels.h"

#include <algorithm>
#include <cmath>

namespace DravelinRender
{
  double power_db(double power)
  {
    // The floor meets the formula: 1e-20 is -200 dB, and zero never reaches the logarithm.
    return power > 1e-20 ? 10.0 * std::log10(power) : -200.0;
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

namespace DravelinRender
{
  Envelope::Envelope(int channels, int64_t window)
    : window(std::max<int64_t>(1, window)), sums(static_cast<size_t>(channels))
  {
  }

  void Envelope::add(const double* const* channels, int64_t count)
  {
    for(int64_t i = 0; i < count;)
    {
      // A window opens only when a sample needs it, so a full last window leaves no empty one
      // behind.
      if(filled == window || sums.front().empty())
      {
        for(std::vector<double>& sum : sums)
        {
          sum.push_back(0.0);
        }
        filled = 0;
      }
      // With a window of 4 holding 3, a block of 6 is split into 1, 4 and 1.
      const int64_t take = std::min(count - i, window - filled);
      for(size_t c = 0; c < sums.size(); ++c)
      {
        double sum = 0.0;
        for(int64_t k = i; k < i + take; ++k)
        {
          sum += channels[c][k] * channels[c][k];
        }
        sums[c].back() += sum;
      }
      filled += take;
      i += take;
    }
  }

  std::vector<double> Envelope::levels_db(int channel) const
  {
    const std::vector<double>& sum = sums[static_cast<size_t>(channel)];
    std::vector<double> levels;
    for(size_t n = 0; n < sum.size(); ++n)
    {
      const int64_t length = n + 1 == sum.size() ? filled : window;
      levels.push_back(power_db(sum[n] / static_cast<double>(length)));
    }
    return levels;
  }
}
