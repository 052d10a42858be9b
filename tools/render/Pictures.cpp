/*
 * Turns a run into chart descriptions: levels and gain over time, and the static transfer curve.
 * RunEnvelopes adds up squared samples as blocks stream through add, and each full window becomes
 * decibel levels merged into a fixed number of picture columns; finish must follow the last block
 * to count the remainder. render_chart then reads those bands, while curve_chart works from a
 * computed curve and the section settings.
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
    // Columns of the envelope picture's bands: more than it has pixels across.
    constexpr size_t band_columns = 2048;

    // A plain aggregate, as Options::Seconds.
    struct Range
    {
      double low;
      double high;
    };

    // The least and greatest finite value above `floor`. With none, low stays +infinity and high
    // -infinity, which callers detect with isfinite.
    Range finite_range(const std::vector<double>& values, double floor)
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
      // 480 frames at 48000 Hz give "10 ms"; 4800 frames are 100 ms and so switch to seconds, "0.1
      // s".
      const double ms = 1000.0 * static_cast<double>(window) / sample_rate;
      std::snprintf(text, sizeof(text), ms < 100.0 ? "%.0f ms" : "%.2g s", ms < 100.0 ? ms : ms / 1000.0);
      return text;
    }
  }

  // A window is a hundredth of the rate, 441 frames at 44100 Hz, and at least 1: with 0, add would
  // take no frames and never get on.
  RunEnvelopes::RunEnvelopes(int sample_rate, int channels, bool has_sidechain, int64_t first, int64_t end)
    : sample_rate(sample_rate),
      channels(channels),
      has_sidechain(has_sidechain),
      first(first),
      end(end),
      window(std::max(1, sample_rate / 100)),
      input{Band(band_columns), Band(band_columns)},
      sidechain{Band(band_columns), Band(band_columns)},
      output{Band(band_columns), Band(band_columns)},
      gain{Band(band_columns), Band(band_columns)}
  {
  }

  void RunEnvelopes::add(const double* const* in, const double* const* sc, const double* const* out, int64_t count)
  {
    for(int64_t i = 0; i < count;)
    {
      // Takes up to the end of the block or of the window, whichever comes first. With 480-frame
      // windows, a block of 512 closes one and leaves 32, and the next block first takes 448;
      // windows thus fall on the same frames for any block size.
      const int64_t take = std::min(count - i, window - filled);
      for(int c = 0; c < channels; ++c)
      {
        const auto sum_of_squares = [&](const double* samples) {
          double sum = 0.0;
          for(int64_t k = i; k < i + take; ++k)
            sum += samples[k] * samples[k];
          return sum;
        };
        const auto n = static_cast<size_t>(c);
        input_sum[n] += sum_of_squares(in[c]);
        output_sum[n] += sum_of_squares(out[c]);
        if(sc != nullptr)
          sidechain_sum[n] += sum_of_squares(sc[c]);
      }
      filled += take;
      position += take;
      i += take;
      if(filled == window)
        close_window();
    }
  }

  void RunEnvelopes::finish()
  {
    if(filled > 0)
      close_window();
  }

  // `position` already counts the window, which therefore covers position - filled up to position.
  // Only columns within the drawn span are touched, but a window that straddles its edge still
  // contributes the level of all its frames.
  void RunEnvelopes::close_window()
  {
    // The columns the window's frames fall in, within the drawn span.
    const int64_t from = std::max(position - filled, first);
    const int64_t to = std::min(position, end);
    if(from < to)
    {
      const auto column = [this](int64_t frame) {
        // For a span of 48000 frames from 0, the window from 480 to 960 starts in column 480 *
        // 2048 / 48000 = 20, and its last frame, 959, falls in column 40. The divisor is positive
        // here, since from < to implies end > first.
        return static_cast<size_t>((frame - first) * static_cast<int64_t>(band_columns) / (end - first));
      };
      const size_t first_column = column(from);
      const size_t last_column = std::min(column(to - 1), band_columns - 1);
      // The frames actually gathered, so that a shorter last window is not averaged as a full one.
      const auto length = static_cast<double>(filled);
      for(size_t c = 0; c < static_cast<size_t>(channels); ++c)
      {
        const double in_db = power_db(input_sum[c] / length);
        const double out_db = power_db(output_sum[c] / length);
        input[c].add(first_column, last_column, in_db);
        output[c].add(first_column, last_column, out_db);
        if(has_sidechain)
          sidechain[c].add(first_column, last_column, power_db(sidechain_sum[c] / length));
        // The gain is undefined where the input is silent.
        if(in_db > silence_db)
          gain[c].add(first_column, last_column, out_db - in_db);
      }
    }
    // Windows outside the span are cleared as well, or their energy would leak into the next one;
    // `position` runs on.
    input_sum = output_sum = sidechain_sum = {};
    filled = 0;
  }

  Chart render_chart(const RunEnvelopes& envelopes, const std::string& title, const std::string& subtitle)
  {
    const bool mono = envelopes.channels == 1;
    const char* names[2] = {mono ? "Mono" : envelopes.middle_side ? "Middle" : "Left",
                            envelopes.middle_side ? "Side" : "Right"};
    const std::string detector = "RMS per " + window_text(envelopes.window, envelopes.sample_rate);

    std::vector<double> all;
    for(int c = 0; c < envelopes.channels; ++c)
    {
      for(const Band* band : {&envelopes.input[c], &envelopes.output[c], &envelopes.sidechain[c]})
      {
        all.insert(all.end(), band->low.begin(), band->low.end());
        all.insert(all.end(), band->high.begin(), band->high.end());
      }
    }
    // Both channels on one level scale.
    const auto [level_low, level_high] = finite_range(all, silence_db);
    // Rounded up to a multiple of 6 and not below 0: a peak of 2.3 dB gives 6, one of -3 gives 0.
    // With nothing above silence, the scale is -100 to 0.
    const double level_max = std::isfinite(level_high) ? std::max(0.0, std::ceil(level_high / 6.0) * 6.0) : 0.0;
    // Rounded down to a multiple of 10, so -47 gives -50. At least 30 dB stay visible: -12 under a
    // top of 0 would give -20 and is clamped to -30. As level_max is not negative, the bounds are
    // in order, as std::clamp requires.
    const double level_min =
        std::isfinite(level_low) ? std::clamp(std::floor(level_low / 10.0) * 10.0, -120.0, level_max - 30.0) : -100.0;

    Chart chart;
    chart.title = title;
    chart.subtitle = subtitle;
    chart.x_label = "Time (s)";
    chart.x_min = static_cast<double>(envelopes.first) / envelopes.sample_rate;
    // An empty span still gets an axis 1 ms long, not one of zero width.
    chart.x_max = std::max(static_cast<double>(envelopes.end) / envelopes.sample_rate, chart.x_min + 1e-3);
    chart.width = 1100;
    chart.height = mono ? 560 : 760;

    Panel gain;
    gain.y_label = "Applied gain (dB)";
    gain.y_min = gain_min_db;
    gain.y_max = gain_max_db;
    for(int c = 0; c < envelopes.channels; ++c)
    {
      Panel levels;
      levels.y_label = std::string(names[c]) + ": dBFS (" + detector + ")";
      levels.y_min = level_min;
      levels.y_max = level_max;
      levels.height_weight = 1.3;
      const auto band = [](const char* label, const Colour& colour, const Band& values) {
        Series series{label, colour, {}, {}, 1.6, false};
        series.band = values;
        return series;
      };
      levels.series.push_back(band("Input", input_colour, envelopes.input[c]));
      if(envelopes.has_sidechain)
        levels.series.push_back(band("Side-chain", sidechain_colour, envelopes.sidechain[c]));
      levels.series.push_back(band("Output", output_colour, envelopes.output[c]));
      chart.panels.push_back(levels);
      gain.series.push_back(band(names[c], section_colours[c], envelopes.gain[c]));
    }
    chart.panels.push_back(gain);
    return chart;
  }

  // Needs at least one detection level, lowest first, since the axis ends come from front and
  // back.
  Chart curve_chart(const TransferCurve& curve, const SectionSettings sections[2], const std::string& subtitle)
  {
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
    // The greatest output sets the top of the scale, rounded up to a multiple of 10 but not below
    // x_max: 3.2 dB over an x_max of 0 gives 10.
    const auto [low, high] = finite_range(all, -200.0);
    // Equal scales: a decibel is as long on both axes and the unchanged level is the diagonal.
    panel.y_max = std::isfinite(high) ? std::max(x_max, std::ceil(high / 10.0) * 10.0) : x_max;
    panel.y_min = x_min - 20.0;
    panel.series.push_back(Series{"Unchanged (input = output)", unchanged_colour, {x_min, x_max}, {x_min, x_max}, 1.0, true});

    for(int s = 0; s < 2; ++s)
    {
      // An off or linked section's own threshold does not shape its curve, so it gets no mark.
      if(sections[s].enabled && !sections[s].follows_first)
        panel.marks.push_back(Mark{sections[s].threshold_db, section_colours[s],
                                   "threshold ch" + std::to_string(s + 1) + " " + format_db(sections[s].threshold_db)});
    }
    for(int s = 0; s < 2; ++s)
    {
      const SectionSettings& section = sections[s];
      // `middle_side` serves as the index: false picks left/right, true middle/side. Off is tested
      // before linked, so a section that is both reads as off.
      std::string label = names[curve.middle_side][s];
      if(!section.enabled)
        label += ": off\npasses unchanged";
      else if(section.follows_first)
        label += ": linked\nfollows channel 1's gain";
      else
        label += "\nthreshold " + format_db(section.threshold_db) + "\n" + section.values;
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
