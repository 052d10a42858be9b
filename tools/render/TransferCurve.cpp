#include "tools/render/TransferCurve.h"

#include "tools/render/Levels.h"
#include "tools/render/Settings.h"

#include <array>
#include <cmath>

namespace DravelinRender
{
  namespace
  {
    constexpr int64_t block = 512;
    // The longest RMS, attack and release times are 100 ms; 0.6 s leaves well under 0.01 dB to settle.
    constexpr double hold_seconds = 0.6;
    constexpr double measure_seconds = 0.1;
    constexpr double first_settle_seconds = 1.0;

    /// Steady input at each level; `left` and `right` scale it onto the channels. Returns, per level,
    /// the mean power of each output channel over the end of the hold.
    std::vector<std::array<double, 2>> sweep(Plugin& plugin, int sample_rate, const std::vector<double>& levels,
                                             double left, double right)
    {
      const auto hold = static_cast<int64_t>(hold_seconds * sample_rate);
      const auto measure = static_cast<int64_t>(measure_seconds * sample_rate);
      const auto first_settle = static_cast<int64_t>(first_settle_seconds * sample_rate);

      plugin.start(sample_rate, block, 64, true);
      std::array<std::vector<double>, 4> in;
      std::array<std::vector<double>, 2> out;
      for(auto& channel : in)
        channel.resize(block);
      for(auto& channel : out)
        channel.resize(block);
      const double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
      double* outputs[2] = {out[0].data(), out[1].data()};

      std::vector<std::array<double, 2>> powers;
      for(size_t n = 0; n < levels.size(); ++n)
      {
        const double amplitude = std::pow(10.0, levels[n] / 20.0);
        for(int64_t i = 0; i < block; ++i)
        {
          in[0][i] = in[2][i] = amplitude * left;
          in[1][i] = in[3][i] = amplitude * right;
        }
        const int64_t length = hold + (n == 0 ? first_settle : 0);
        std::array<double, 2> sum{0.0, 0.0};
        for(int64_t done = 0; done < length; done += block)
        {
          const int64_t count = std::min(block, length - done);
          plugin.process(inputs, outputs, count);
          for(int64_t i = 0; i < count; ++i)
          {
            if(done + i >= length - measure)
            {
              sum[0] += out[0][i] * out[0][i];
              sum[1] += out[1][i] * out[1][i];
            }
          }
        }
        powers.push_back({sum[0] / static_cast<double>(measure), sum[1] / static_cast<double>(measure)});
      }
      plugin.stop();
      return powers;
    }
  }

  TransferCurve measure_transfer_curve(Plugin& plugin, int sample_rate, double lowest_db, double highest_db,
                                       double step_db)
  {
    TransferCurve curve;
    curve.middle_side = plugin.normalized(find_parameter(plugin, "Middle/Side processing").id) >= 0.5;
    for(double level = lowest_db; level <= highest_db + step_db * 1e-6; level += step_db)
    {
      curve.detection_db.push_back(level);
    }

    if(!curve.middle_side)
    {
      // Left feeds section 1 and right section 2, each at the level of the sweep.
      const auto powers = sweep(plugin, sample_rate, curve.detection_db, 1.0, 1.0);
      for(const auto& power : powers)
      {
        curve.section_output_db[0].push_back(power_db(power[0]));
        curve.section_output_db[1].push_back(power_db(power[1]));
      }
      return curve;
    }

    // Middle = (L + R)/√2 and side = (L − R)/√2: L = R = a/√2 puts the level on the middle alone,
    // L = −R = a/√2 on the side alone; the section's output power is then L² + R² of the output.
    const double half = std::sqrt(0.5);
    const auto middle = sweep(plugin, sample_rate, curve.detection_db, half, half);
    const auto side = sweep(plugin, sample_rate, curve.detection_db, half, -half);
    for(size_t n = 0; n < curve.detection_db.size(); ++n)
    {
      curve.section_output_db[0].push_back(power_db(middle[n][0] + middle[n][1]));
      curve.section_output_db[1].push_back(power_db(side[n][0] + side[n][1]));
    }
    return curve;
  }
}
