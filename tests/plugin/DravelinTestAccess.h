#pragma once

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "plugin/Dravelin.h"

/// Read access to Dravelin's graph for the tests.
struct DravelinTestAccess
{
  static const Sonel::PowerFilter<double>& power(const Dravelin& d, int section) { return section == 0 ? d.power1 : d.power2; }
  static const Sonel::AttackReleaseFilter<double>& smoother(const Dravelin& d, int section)
  {
    return section == 0 ? d.smoother1 : d.smoother2;
  }
  static const Sonel::GainColoredExpanderFilter<double>& curve(const Dravelin& d, int section)
  {
    return section == 0 ? d.gain_curve1 : d.gain_curve2;
  }
  static const Sonel::VolumeFilter<double>& makeup(const Dravelin& d, int section) { return section == 0 ? d.makeup1 : d.makeup2; }
  static const Sonel::DryWetFilter<double>& dry_wet(const Dravelin& d) { return d.dry_wet; }
  static const Sonel::VolumeFilter<double>& ms_scale(const Dravelin& d) { return d.ms_scale; }
  static const Sonel::VolumeFilter<double>& inverse_ms_scale(const Dravelin& d) { return d.inverse_ms_scale; }
  static const Sonel::PipelineGlobalSinkFilter& sink(const Dravelin& d) { return d.sink; }
  static bool use_sidechain(const Dravelin& d) { return d.use_sidechain; }

  /// The four dynamics filters, whose last outputs are the graph's whole state.
  static std::vector<const Sonel::TypedBaseFilter<double>*> dynamics(const Dravelin& d)
  {
    return {&d.power1, &d.power2, &d.smoother1, &d.smoother2};
  }

  /// Every filter, in member order.
  static std::vector<const Sonel::BaseFilter*> filters(const Dravelin& d)
  {
    return {&d.main_left_in, &d.main_right_in, &d.detect_left_in, &d.detect_right_in, &d.main_ms, &d.detect_ms,
            &d.ms_scale, &d.power1, &d.power2, &d.power_sum, &d.smoother1, &d.smoother2, &d.gain_curve1,
            &d.gain_curve2, &d.apply_gain, &d.makeup1, &d.makeup2, &d.inverse_ms, &d.inverse_ms_scale,
            &d.dry_wet, &d.out_left, &d.out_right, &d.sink};
  }

  /// Every filter by its member name, for tests that spell out connections.
  struct Graph
  {
    const Sonel::BaseFilter *main_left_in, *main_right_in, *detect_left_in, *detect_right_in, *main_ms, *detect_ms,
        *ms_scale, *power1, *power2, *power_sum, *smoother1, *smoother2, *gain_curve1, *gain_curve2, *apply_gain,
        *makeup1, *makeup2, *inverse_ms, *inverse_ms_scale, *dry_wet, *out_left, *out_right, *sink;
  };

  static Graph graph(const Dravelin& d)
  {
    return {&d.main_left_in, &d.main_right_in, &d.detect_left_in, &d.detect_right_in, &d.main_ms, &d.detect_ms,
            &d.ms_scale, &d.power1, &d.power2, &d.power_sum, &d.smoother1, &d.smoother2, &d.gain_curve1,
            &d.gain_curve2, &d.apply_gain, &d.makeup1, &d.makeup2, &d.inverse_ms, &d.inverse_ms_scale,
            &d.dry_wet, &d.out_left, &d.out_right, &d.sink};
  }

  /// Member names in member order, matching filters().
  static constexpr const char* filter_names[] = {
    "main_left_in", "main_right_in", "detect_left_in", "detect_right_in", "main_ms", "detect_ms", "ms_scale",
    "power1", "power2", "power_sum", "smoother1", "smoother2", "gain_curve1", "gain_curve2", "apply_gain",
    "makeup1", "makeup2", "inverse_ms", "inverse_ms_scale", "dry_wet", "out_left", "out_right", "sink"};

  /// Everything the parameters set: each filter's connections (as member positions) and every setting.
  struct Snapshot
  {
    std::vector<std::pair<int, int32_t>> connections;
    std::vector<double> settings;
    bool use_sidechain;
    bool operator==(const Snapshot&) const = default;
  };

  static Snapshot snapshot(const Dravelin& d)
  {
    Snapshot result;
    const auto all = filters(d);
    const auto position = [&all](const Sonel::BaseFilter* filter) {
      for(size_t i = 0; i < all.size(); ++i)
      {
        if(all[i] == filter)
          return static_cast<int>(i);
      }
      return -1;
    };
    for(const Sonel::BaseFilter* filter : all)
    {
      for(int32_t port = 0; port < filter->get_nb_input_ports(); ++port)
      {
        const auto [source, source_port] = filter->get_connection(port);
        result.connections.emplace_back(position(source), source_port);
      }
    }
    for(int section = 0; section < 2; ++section)
    {
      const auto& c = curve(d, section);
      result.settings.insert(result.settings.end(),
                             {power(d, section).get_memory(), smoother(d, section).get_attack(),
                              smoother(d, section).get_release(), c.get_threshold(), c.get_ratio(), c.get_softness(),
                              c.get_color(), c.get_quality(), makeup(d, section).get_volume()});
    }
    result.settings.push_back(d.dry_wet.get_dry());
    result.use_sidechain = d.use_sidechain;
    return result;
  }
};
