#include "tools/render/Pictures.h"

#include "tools/render/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace DravelinRender
{
  namespace
  {
    constexpr Colour input_colour{0.55, 0.62, 0.72};
    constexpr Colour output_colour{0.85, 0.37, 0.05};
    constexpr Colour sidechain_colour{0.30, 0.65, 0.35};
    constexpr Colour gain_colour{0.45, 0.20, 0.60};
    constexpr Colour section_colours[2] = {{0.12, 0.40, 0.75}, {0.85, 0.37, 0.05}};
    constexpr Colour unchanged_colour{0.55, 0.55, 0.55};
    constexpr double silence_db = -100.0;

    // Envelopes at 10 ms, coarser for long files so a picture keeps a few thousand points.
    int64_t envelope_window(const Audio& audio)
    {
      const auto ten_ms = std::max<int64_t>(1, audio.sample_rate / 100);
      return std::max(ten_ms, (audio.frames() + 2999) / 3000);
    }

    std::pair<double, double> finite_range(const std::vector<double>& values, double floor)
    {
      double low = std::numeric_limits<double>::infinity();
      double high = -std::numeric_limits<double>::infinity();
      for(double value : values)
      {
        if(std::isfinite(value) && value > floor)
        {
          low = std::min(low, value);
          high = std::max(high, value);
        }
      }
      return {low, high};
    }

    std::string format_db(double value)
    {
      char text[32];
      std::snprintf(text, sizeof(text), "%.1f dB", value);
      return text;
    }
  }

  Chart render_chart(const Audio& input, const Audio& output, const Audio* sidechain, const std::string& title,
                     const std::string& subtitle)
  {
    const int64_t window = envelope_window(input);
    const double seconds_per_window = static_cast<double>(window) / input.sample_rate;
    const std::vector<double> in_levels = window_levels(input.channels, window);
    const std::vector<double> out_levels = window_levels(output.channels, window);
    std::vector<double> times;
    for(size_t n = 0; n < in_levels.size(); ++n)
    {
      times.push_back((static_cast<double>(n) + 0.5) * seconds_per_window);
    }

    std::vector<double> gains;
    for(size_t n = 0; n < in_levels.size(); ++n)
    {
      // The gain is undefined where the input is silent.
      gains.push_back(in_levels[n] > silence_db ? out_levels[n] - in_levels[n] : std::nan(""));
    }

    Panel levels;
    levels.y_label = "Level (dB)";
    levels.height_weight = 1.8;
    levels.series.push_back(Series{"Input", input_colour, times, in_levels, 1.6, false});
    std::vector<double> all = in_levels;
    if(sidechain != nullptr)
    {
      const std::vector<double> sc_levels = window_levels(sidechain->channels, window);
      levels.series.push_back(Series{"Side-chain", sidechain_colour, times, sc_levels, 1.2, false});
      all.insert(all.end(), sc_levels.begin(), sc_levels.end());
    }
    levels.series.push_back(Series{"Output", output_colour, times, out_levels, 1.6, false});
    all.insert(all.end(), out_levels.begin(), out_levels.end());
    const auto [level_low, level_high] = finite_range(all, silence_db);
    levels.y_max = std::isfinite(level_high) ? std::max(0.0, std::ceil(level_high / 6.0) * 6.0) : 0.0;
    levels.y_min = std::isfinite(level_low) ? std::clamp(std::floor(level_low / 10.0) * 10.0, -120.0, levels.y_max - 30.0)
                                            : -100.0;

    Panel gain;
    gain.y_label = "Gain (dB)";
    gain.series.push_back(Series{"Applied gain", gain_colour, times, gains, 1.6, false});
    const auto [gain_low, gain_high] = finite_range(gains, -std::numeric_limits<double>::infinity());
    gain.y_max = std::isfinite(gain_high) ? std::max(3.0, std::ceil((gain_high + 1.0) / 3.0) * 3.0) : 3.0;
    gain.y_min = std::isfinite(gain_low) ? std::clamp(std::floor((gain_low - 1.0) / 6.0) * 6.0, -100.0, -6.0) : -6.0;

    Chart chart;
    chart.title = title;
    chart.subtitle = subtitle;
    chart.x_label = "Time (s)";
    chart.x_min = 0.0;
    chart.x_max = std::max(input.seconds(), 1e-3);
    chart.width = 1000;
    chart.height = 620;
    chart.panels = {levels, gain};
    return chart;
  }

  Chart curve_chart(const TransferCurve& curve, const double thresholds_db[2], const std::string& subtitle)
  {
    const double x_min = curve.detection_db.front();
    const double x_max = curve.detection_db.back();
    const char* names[2][2] = {{"Channel 1 (left)", "Channel 2 (right)"}, {"Channel 1 (middle)", "Channel 2 (side)"}};

    Panel panel;
    panel.y_label = "Output level (dB)";
    panel.legend = Corner::top_left;
    panel.series.push_back(Series{"Unchanged", unchanged_colour, {x_min, x_max}, {x_min, x_max}, 1.0, true});
    std::vector<double> all;
    for(int s = 0; s < 2; ++s)
    {
      all.insert(all.end(), curve.section_output_db[s].begin(), curve.section_output_db[s].end());
    }
    const auto [low, high] = finite_range(all, -200.0);
    panel.y_max = std::isfinite(high) ? std::max(x_max, std::ceil(high / 10.0) * 10.0) : x_max;
    panel.y_min = std::isfinite(low) ? std::clamp(std::floor(low / 10.0) * 10.0, x_min - 60.0, x_min) : x_min;

    for(int s = 0; s < 2; ++s)
    {
      const std::string threshold_label = "Threshold ch" + std::to_string(s + 1) + " " + format_db(thresholds_db[s]);
      panel.series.push_back(Series{threshold_label, section_colours[s], {thresholds_db[s], thresholds_db[s]},
                                    {panel.y_min, panel.y_max}, 1.0, true});
    }
    // Section 2 goes on top, dashed, so that equal curves still show both colours.
    panel.series.push_back(Series{names[curve.middle_side][0], section_colours[0], curve.detection_db,
                                  curve.section_output_db[0], 3.0, false});
    panel.series.push_back(Series{names[curve.middle_side][1], section_colours[1], curve.detection_db,
                                  curve.section_output_db[1], 2.0, true});

    Chart chart;
    chart.title = "Static transfer curve";
    chart.subtitle = subtitle;
    chart.x_label = "Detection level (dB)";
    chart.x_min = x_min;
    chart.x_max = x_max;
    chart.width = 760;
    chart.height = 620;
    chart.panels = {panel};
    return chart;
  }
}
