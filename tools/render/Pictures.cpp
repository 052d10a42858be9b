/*
 * Turns the measurements of a run into Chart descriptions; nothing is drawn here. RunEnvelopes
 * fixes the window length that its three envelopes share, so that point n means the same stretch
 * of time in each of them. render_chart reads their levels and stacks one level panel per channel
 * above a common gain panel. curve_chart lays both sections' static curves over the unchanged
 * diagonal in a single panel with equal scales.
 */
#include "tools/render/Pictures.h"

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
    constexpr Colour section_colours[2] = {{0.12, 0.40, 0.75}, {0.85, 0.37, 0.05}};
    constexpr Colour unchanged_colour{0.55, 0.55, 0.55};
    constexpr double silence_db = -100.0;
    // The same gain scale for every run, so pictures compare at a glance; beyond it lines stay at the edge.
    constexpr double gain_min_db = -60.0;
    constexpr double gain_max_db = 12.0;
    constexpr int64_t envelope_points = 3000;

    // Smallest and largest finite value strictly above the floor. When nothing qualifies the
    // result is the inverted pair (+infinity, -infinity), so callers test it with isfinite before
    // using it.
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

    std::string window_text(int64_t window, int sample_rate)
    {
      char text[32];
      const double ms = 1000.0 * static_cast<double>(window) / sample_rate;
      // Windows below 100 ms print in milliseconds, longer ones in seconds: 480 samples at 48000
      // Hz give "10 ms", 12000 give "0.25 s".
      std::snprintf(text, sizeof(text), ms < 100.0 ? "%.0f ms" : "%.2g s", ms < 100.0 ? ms : ms / 1000.0);
      return text;
    }
  }

  // The window is the longer of 10 ms and the length that keeps the run within envelope_points
  // windows, rounded up. At 48000 Hz, 10 seconds need only 160 samples per point, so 480 (10 ms)
  // wins; 10 minutes are 28800000 frames and get 9600 samples, or 200 ms. The inner max keeps the
  // window at one sample or more for rates below 100 Hz. The envelopes take window as an argument,
  // so it must stay declared before them.
  RunEnvelopes::RunEnvelopes(int sample_rate, int64_t frames)
    : sample_rate(sample_rate),
      frames(frames),
      window(std::max<int64_t>(std::max(1, sample_rate / 100), (frames + envelope_points - 1) / envelope_points)),
      input(2, window),
      sidechain(2, window),
      output(2, window)
  {
  }

  Chart render_chart(const RunEnvelopes& envelopes, const std::string& title, const std::string& subtitle)
  {
    const double seconds_per_window = static_cast<double>(envelopes.window) / envelopes.sample_rate;
    const char* names[2] = {envelopes.middle_side ? "Middle" : "Left", envelopes.middle_side ? "Side" : "Right"};
    const std::string detector = "RMS per " + window_text(envelopes.window, envelopes.sample_rate);

    std::vector<double> in_levels[2], out_levels[2], sc_levels[2];
    std::vector<double> all;
    for(int c = 0; c < 2; ++c)
    {
      in_levels[c] = envelopes.input.levels_db(c);
      out_levels[c] = envelopes.output.levels_db(c);
      all.insert(all.end(), in_levels[c].begin(), in_levels[c].end());
      all.insert(all.end(), out_levels[c].begin(), out_levels[c].end());
      if(envelopes.has_sidechain)
      {
        sc_levels[c] = envelopes.sidechain.levels_db(c);
        all.insert(all.end(), sc_levels[c].begin(), sc_levels[c].end());
      }
    }
    std::vector<double> times;
    for(size_t n = 0; n < in_levels[0].size(); ++n)
    {
      // Each point sits at the middle of its window: with 10 ms windows the first is at 0.005 s.
      times.push_back((static_cast<double>(n) + 0.5) * seconds_per_window);
    }
    // Both channels on one level scale.
    const auto [level_low, level_high] = finite_range(all, silence_db);
    // The top is rounded up to a multiple of 6 dB and is at least 0: a peak of 3.2 gives 6, a peak
    // of -4 gives 0.
    const double level_max = std::isfinite(level_high) ? std::max(0.0, std::ceil(level_high / 6.0) * 6.0) : 0.0;
    // The bottom is rounded down to a multiple of 10 dB and stays at least 30 dB under the top.
    // With a top of 0, a lowest level of -43 gives -50, while -12 would give -20 and is pushed to
    // -30. If every window is silent the axis runs from -100 to 0.
    const double level_min =
        std::isfinite(level_low) ? std::clamp(std::floor(level_low / 10.0) * 10.0, -120.0, level_max - 30.0) : -100.0;

    Chart chart;
    chart.title = title;
    chart.subtitle = subtitle;
    chart.x_label = "Time (s)";
    chart.x_min = 0.0;
    // An empty run still gets an axis of non-zero length.
    chart.x_max = std::max(static_cast<double>(envelopes.frames) / envelopes.sample_rate, 1e-3);
    chart.width = 1100;
    chart.height = 760;

    Panel gain;
    gain.y_label = "Applied gain (dB)";
    gain.y_min = gain_min_db;
    gain.y_max = gain_max_db;
    for(int c = 0; c < 2; ++c)
    {
      Panel levels;
      levels.y_label = std::string(names[c]) + ": dBFS (" + detector + ")";
      levels.y_min = level_min;
      levels.y_max = level_max;
      levels.height_weight = 1.3;
      levels.series.push_back(Series{"Input", input_colour, times, in_levels[c], 1.6, false});
      if(envelopes.has_sidechain)
      {
        levels.series.push_back(Series{"Side-chain", sidechain_colour, times, sc_levels[c], 1.2, false});
      }
      levels.series.push_back(Series{"Output", output_colour, times, out_levels[c], 1.6, false});
      chart.panels.push_back(levels);

      std::vector<double> gains;
      // The loop runs over the input's points, so the output envelope must hold at least as many.
      for(size_t n = 0; n < in_levels[c].size(); ++n)
      {
        // The gain is undefined where the input is silent.
        gains.push_back(in_levels[c][n] > silence_db ? out_levels[c][n] - in_levels[c][n] : std::nan(""));
      }
      // The second channel is thinner and dashed, so the first remains visible where both gains
      // are equal.
      gain.series.push_back(Series{names[c], section_colours[c], times, gains, c == 0 ? 2.2 : 1.4, c == 1});
    }
    // Added after the loop because the panel is copied into the chart and needs both channels'
    // lines by then.
    chart.panels.push_back(gain);
    return chart;
  }

  Chart curve_chart(const TransferCurve& curve, const SectionSettings sections[2], const std::string& subtitle)
  {
    // The ends of the axis are the first and last detection levels, so the curve must have points
    // and be in ascending order.
    const double x_min = curve.detection_db.front();
    const double x_max = curve.detection_db.back();
    const char* names[2][2] = {{"Channel 1 (left)", "Channel 2 (right)"}, {"Channel 1 (middle)", "Channel 2 (side)"}};

    Panel panel;
    panel.y_label = "Output level (dB)";
    std::vector<double> all;
    for(int s = 0; s < 2; ++s)
    {
      all.insert(all.end(), curve.section_output_db[s].begin(), curve.section_output_db[s].end());
    }
    const auto [low, high] = finite_range(all, -200.0);
    // Equal scales: a decibel is as long on both axes and the unchanged level is the diagonal.
    panel.y_max = std::isfinite(high) ? std::max(x_max, std::ceil(high / 10.0) * 10.0) : x_max;
    // Leaves 20 dB under the diagonal's lower end for output that falls below the detection level.
    panel.y_min = x_min - 20.0;
    panel.series.push_back(Series{"Unchanged (input = output)", unchanged_colour, {x_min, x_max}, {x_min, x_max}, 1.0, true});

    // The marks are vertical lines from y_min to y_max, so the panel's limits have to be set
    // before this loop. Adding them ahead of the curves keeps the curves on top.
    for(int s = 0; s < 2; ++s)
    {
      if(!sections[s].enabled)
        continue;
      // The threshold marks share the section's colour; the legend entry carries its value.
      panel.series.push_back(Series{"", section_colours[s], {sections[s].threshold_db, sections[s].threshold_db},
                                    {panel.y_min, panel.y_max}, 1.0, true});
    }
    for(int s = 0; s < 2; ++s)
    {
      const SectionSettings& section = sections[s];
      // The flag picks the row of names: 0 for left/right, 1 for middle/side.
      std::string label = names[curve.middle_side][s];
      if(section.enabled)
        label += "\nthreshold " + format_db(section.threshold_db) + "\n" + section.values;
      else
        label += ": off\npasses unchanged";
      // Section 2 goes on top, dashed, so that equal curves still show both colours.
      panel.series.push_back(Series{label, section_colours[s], curve.detection_db, curve.section_output_db[s],
                                    section.enabled ? (s == 0 ? 3.0 : 2.0) : 1.0, s == 1 || !section.enabled});
    }

    Chart chart;
    chart.title = "Static transfer curve";
    chart.subtitle = subtitle;
    chart.x_label = "Detection level (dB)";
    chart.x_min = x_min;
    chart.x_max = x_max;
    chart.width = 900;
    chart.equal_scales = true;
    chart.panels = {panel};
    return chart;
  }
}
