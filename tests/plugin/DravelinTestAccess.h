/*
 * Gives tests a read-only view of the filters inside a Dravelin and condenses what the parameters
 * control into a comparable value. Section accessors pick one of two filters, and the list of
 * graph filters supplies both lookup by name and the positions used in snapshots. A snapshot walks
 * that list for the connections, then reads the settings through the section accessors. Nothing is
 * copied from the plug-in except in a snapshot, so references and pointers handed out here are
 * valid only while the instance lives.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "plugin/Dravelin.h"

/// Read access to Dravelin's graph for the tests.
struct DravelinTestAccess
{
  // Sections count from 0. Any other number than 0 selects the second one, here and in the
  // accessors below.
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
    std::vector<const Sonel::BaseFilter*> all;
    for(const auto& [name, filter] : d.graph_filters)
      all.push_back(filter);
    // The order matters: snapshot uses the index in this list as a filter's identity, which makes
    // connections comparable between two instances whose filters have different addresses.
    return all;
  }

  /// The member name of each filter, matching filters(); null for one not in the graph.
  static const char* name_of(const Dravelin& d, const Sonel::BaseFilter* filter)
  {
    for(const auto& [name, member] : d.graph_filters)
    {
      if(member == filter)
        return name;
    }
    return nullptr;
  }

  /// Every filter by its member name, for tests that spell out connections: g("power1").
  struct Graph
  {
    // A reference, so the lookup must not outlive the plug-in it was made from.
    const Dravelin& d;
    const Sonel::BaseFilter* operator()(std::string_view name) const
    {
      for(const auto& [member_name, filter] : d.graph_filters)
      {
        if(member_name == name)
          return filter;
      }
      // Throws instead of returning null, so a misspelled name cannot pass for an unconnected
      // input.
      throw std::invalid_argument("no filter named " + std::string(name));
    }
  };
  static Graph graph(const Dravelin& d) { return {d}; }

  /// Everything the parameters set: each filter's connections (as member positions) and every setting.
  struct Snapshot
  {
    // One entry per input port, by filter and then by port: the position of the source filter and
    // its output port.
    std::vector<std::pair<int, int32_t>> connections;
    std::vector<double> settings;
    bool use_sidechain;
    // Compares doubles exactly, so even a change in the last bit counts as a difference.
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
      // Stands for a source outside the list, including a null one.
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
      // Nine settings per section in a fixed order. With the mix at the end that makes 19 values,
      // and tests compare them index by index.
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
