// The connections as a function of the four switches, whichever switch changed last, and the loops the
// sink fuses in each topology.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DravelinTestAccess.h"
#include "DravelinTestSupport.h"

using namespace DravelinParams;
using Access = DravelinTestAccess;

namespace
{
  struct Row
  {
    const Sonel::BaseFilter* input;
    int32_t port;
    const Sonel::BaseFilter* source;
    int32_t source_port;
  };

  /// Every input port of the graph and its source, written out row by row from the connection tables.
  std::vector<Row> expected_connections(const Access::Graph& g, bool m, bool l, bool e1, bool e2)
  {
    std::vector<Row> rows = {
      // Fixed.
      {g("main_ms"), 0, g("main_left_in"), 0},
      {g("main_ms"), 1, g("main_right_in"), 0},
      {g("detect_ms"), 0, g("detect_left_in"), 0},
      {g("detect_ms"), 1, g("detect_right_in"), 0},
      {g("ms_scale"), 0, g("main_ms"), 0},
      {g("ms_scale"), 1, g("main_ms"), 1},
      {g("ms_scale"), 2, g("detect_ms"), 0},
      {g("ms_scale"), 3, g("detect_ms"), 1},
      {g("power_sum"), 0, g("power1"), 0},
      {g("power_sum"), 1, g("power2"), 0},
      {g("gain_curve2"), 0, g("power2"), 0},
      {g("smoother1"), 0, g("gain_curve1"), 0},
      {g("smoother2"), 0, g("gain_curve2"), 0},
      {g("apply_gain"), 0, g("smoother1"), 0},
      {g("makeup1"), 0, g("apply_gain"), 0},
      {g("makeup2"), 0, g("apply_gain"), 1},
      {g("inverse_ms_scale"), 0, g("inverse_ms"), 0},
      {g("inverse_ms_scale"), 1, g("inverse_ms"), 1},
      {g("dry_wet"), 1, g("main_left_in"), 0},
      {g("dry_wet"), 3, g("main_right_in"), 0},
      {g("out_left"), 0, g("dry_wet"), 0},
      {g("out_right"), 0, g("dry_wet"), 1},
    };
    // Switch-dependent.
    using Source = std::pair<const Sonel::BaseFilter*, int32_t>;
    const auto add = [&rows](const Sonel::BaseFilter* input, int32_t port, Source source) {
      rows.push_back({input, port, source.first, source.second});
    };
    add(g("power1"), 0, m ? Source{g("ms_scale"), 2} : Source{g("detect_left_in"), 0});
    add(g("power2"), 0, m ? Source{g("ms_scale"), 3} : Source{g("detect_right_in"), 0});
    add(g("apply_gain"), 1, m ? Source{g("ms_scale"), 0} : Source{g("main_left_in"), 0});
    add(g("apply_gain"), 3, m ? Source{g("ms_scale"), 1} : Source{g("main_right_in"), 0});
    add(g("gain_curve1"), 0, l ? Source{g("power_sum"), 0} : Source{g("power1"), 0});
    add(g("apply_gain"), 2, l ? Source{g("smoother1"), 0} : Source{g("smoother2"), 0});
    add(g("inverse_ms"), 0, e1 ? Source{g("makeup1"), 0} : Source{g("ms_scale"), 0});
    add(g("inverse_ms"), 1, e2 ? Source{g("makeup2"), 0} : Source{g("ms_scale"), 1});
    add(g("dry_wet"), 0, m ? Source{g("inverse_ms_scale"), 0} : e1 ? Source{g("makeup1"), 0} : Source{g("main_left_in"), 0});
    add(g("dry_wet"), 2, m ? Source{g("inverse_ms_scale"), 1} : e2 ? Source{g("makeup2"), 0} : Source{g("main_right_in"), 0});
    return rows;
  }

  std::string name_of(const Dravelin& plug, const Sonel::BaseFilter* filter)
  {
    const char* name = Access::name_of(plug, filter);
    return name != nullptr ? name : "(none)";
  }

  const int switch_index[4] = {middle_side, link_channels, enable_ch1, enable_ch2};

  void expect_table(const Dravelin& plug, unsigned switches)
  {
    SCOPED_TRACE(testing::Message() << "middle/side " << (switches & 1) << ", link " << ((switches >> 1) & 1)
                                    << ", enable " << ((switches >> 2) & 1) << ((switches >> 3) & 1));
    const auto rows = expected_connections(Access::graph(plug), switches & 1, switches & 2, switches & 4, switches & 8);
    // The table names every input port of the graph once.
    size_t ports = 0;
    for(const Sonel::BaseFilter* filter : Access::filters(plug))
      ports += static_cast<size_t>(filter->get_nb_input_ports());
    ASSERT_EQ(rows.size(), ports);
    for(const Row& row : rows)
    {
      const auto [source, source_port] = row.input->get_connection(row.port);
      EXPECT_TRUE(source == row.source && source_port == row.source_port)
          << name_of(plug, row.input) << "." << row.port << " is fed by " << name_of(plug, source) << "."
          << source_port << ", not " << name_of(plug, row.source) << "." << row.source_port;
    }
  }
}

TEST(DravelinTopology, ConstructionWiresTheDefaultSwitches)
{
  const Dravelin plug;
  expect_table(plug, 0b1100);  // middle/side off, unlinked, both sections on
}

TEST(DravelinTopology, EachSwitchChangeLeavesTheTableConnections)
{
  // From every state, flip each switch and flip it back: a connection that a switch's rule names
  // but the switch does not re-make shows up as a stale source.
  for(unsigned start = 0; start < 16; ++start)
  {
    Dravelin plug;
    for(int s = 0; s < 4; ++s)
      set_value(plug, switch_index[s], (start >> s) & 1);
    expect_table(plug, start);
    for(int s = 0; s < 4; ++s)
    {
      const unsigned flipped = start ^ (1u << s);
      set_value(plug, switch_index[s], (flipped >> s) & 1);
      expect_table(plug, flipped);
      set_value(plug, switch_index[s], (start >> s) & 1);
      expect_table(plug, start);
    }
  }
}

TEST(DravelinTopology, FilterListHoldsEveryFilterTheGraphReaches)
{
  // The one list of the graph's filters is what a new rate reaches: a filter left out of it would keep
  // its old rate.
  Dravelin plug;
  const auto all = Access::filters(plug);
  EXPECT_EQ(std::set<const Sonel::BaseFilter*>(all.begin(), all.end()).size(), all.size());
  EXPECT_NE(Access::name_of(plug, &Access::sink(plug)), nullptr);
  for(unsigned switches = 0; switches < 16; ++switches)
  {
    for(int s = 0; s < 4; ++s)
      set_value(plug, switch_index[s], (switches >> s) & 1);
    const auto& driven = Access::sink(plug).get_filters();
    std::vector<const Sonel::BaseFilter*> pending(driven.begin(), driven.end());
    std::set<const Sonel::BaseFilter*> reached;
    while(!pending.empty())
    {
      const Sonel::BaseFilter* filter = pending.back();
      pending.pop_back();
      if(!reached.insert(filter).second)
        continue;
      EXPECT_NE(Access::name_of(plug, filter), nullptr) << "switches " << switches;
      for(int32_t port = 0; port < filter->get_nb_input_ports(); ++port)
        pending.push_back(filter->get_connection(port).first);
    }
  }
}

TEST(DravelinTopology, EachTopologyRunsItsFusedLoops)
{
  // A lost fusion keeps every bit and shows only in a benchmark: the fused steps of each topology, in the
  // order they run. Linked, section 2's curve and smoother are not pulled and section 1's curve reads the
  // sum of both powers, in the linked detection's loop; the gain stage is one loop while both sections
  // are enabled, and in middle/side one group with the detectors and the way in.
  const std::string detectors = "{power1 gain_curve1 smoother1 power2 gain_curve2 smoother2}";
  const std::string linked = "{power1 power2 power_sum gain_curve1 smoother1}";
  const std::string gain_stage = "{apply_gain makeup1 makeup2 dry_wet}";
  const std::string middle_side_gain_stage = "{apply_gain makeup1 makeup2 inverse_ms inverse_ms_scale dry_wet}";
  const std::string way_in = "{main_ms detect_ms ms_scale}";
  const std::string middle_side = "{main_ms detect_ms ms_scale power1 gain_curve1 smoother1 power2 gain_curve2 smoother2 "
                                  "apply_gain makeup1 makeup2 inverse_ms inverse_ms_scale dry_wet}";
  struct Expected
  {
    unsigned switches;  // middle/side 1, link 2, enable 1 4, enable 2 8
    std::vector<std::string> fused;
  };
  const Expected table[] = {
    {0, {}},
    {1, {way_in}},
    {2, {}},
    {3, {way_in}},
    {4, {detectors}},
    {5, {way_in, detectors}},
    {6, {linked}},
    {7, {way_in, linked}},
    {8, {detectors}},
    {9, {way_in, detectors}},
    {10, {linked}},
    {11, {way_in, linked}},
    {12, {detectors, gain_stage}},
    {13, {middle_side}},
    {14, {linked, gain_stage}},
    {15, {way_in, linked, middle_side_gain_stage}},
  };
  const TestSignals signals(64);
  for(const Expected& row : table)
  {
    Dravelin plug;
    for(int s = 0; s < 4; ++s)
      set_value(plug, switch_index[s], (row.switches >> s) & 1);
    run_blocks(plug, signals, {64});
    const std::string plan = Access::sink(plug).describe_plan(
        [&plug](const Sonel::BaseFilter& filter) { return name_of(plug, &filter); });
    std::vector<std::string> fused;
    for(size_t start = 0, end; start < plan.size(); start = end + 1)
    {
      end = plan.find('\n', start);
      if(plan[start] == '{')
        fused.push_back(plan.substr(start, end - start));
    }
    EXPECT_EQ(fused, row.fused) << "switches " << row.switches << ", plan:\n" << plan;
  }
}
