// The bundle as lilv reads it, against the plug-in's tables of parameters and presets and its channels.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "plugin/Dravelin.h"
#include "plugin/DravelinParams.h"
#include "tests/lv2/Lv2TestHost.h"

namespace
{
  // Checks the port and preset data that lilv reads from the bundle against the plug-in object and
  // its compiled tables. Each test gets a lilv world, a plug-in instance and the port layout
  // worked out from that instance. The helpers take an index from that layout and ask lilv about
  // the port with the same index, so the tests hold only while both sides number the ports alike.
  // Texts are copied out of lilv's nodes, so a result outlives the node it came from.
  struct Description : testing::Test
  {
    Lv2TestHost::World world;
    std::unique_ptr<IPlugBase> plug = create_dravelin();
    // Built from the instance above, so it must stay declared after it: members are initialized in
    // declaration order.
    Lv2Ports ports{*plug};

    const LilvPort* port(uint32_t index) { return lilv_plugin_get_port_by_index(world.plugin, index); }
    bool has(uint32_t index, const char* property)
    {
      return lilv_port_has_property(world.plugin, port(index), world.uri(property));
    }
    std::string symbol(uint32_t index)
    {
      // The symbol node belongs to the port and is not freed here, unlike the nodes that the name,
      // unit and group queries return.
      return lilv_node_as_string(lilv_port_get_symbol(world.plugin, port(index)));
    }
    /// The port's unit, or an empty text.
    std::string unit(uint32_t index)
    {
      LilvNodes* units = lilv_port_get_value(world.plugin, port(index), world.uri(LV2_UNITS__unit));
      // A port without a unit may give a null collection, hence the check before the first node is
      // read. The text is copied before the collection is freed.
      std::string text = units != nullptr && lilv_nodes_size(units) > 0 ? lilv_node_as_uri(lilv_nodes_get_first(units)) : "";
      lilv_nodes_free(units);
      return text;
    }
    /// The port's group, or an empty text.
    std::string group(uint32_t index)
    {
      LilvNode* node = lilv_port_get(world.plugin, port(index), world.uri(LV2_PORT_GROUPS__group));
      std::string text = node != nullptr ? lilv_node_as_uri(node) : "";
      lilv_node_free(node);
      return text;
    }
    // Looks the port up by its designation and compares indices, so it fails both when no port has
    // the designation and when another one does. The lookup needs the port's direction: latency is
    // searched among the outputs, everything else among the inputs.
    bool designated(uint32_t index, const char* designation)
    {
      const LilvPort* found = lilv_plugin_get_port_by_designation(
          world.plugin, world.uri(index == ports.latency() ? LV2_CORE__OutputPort : LV2_CORE__InputPort),
          world.uri(designation));
      return found != nullptr && lilv_port_get_index(world.plugin, found) == index;
    }
  };
}

TEST_F(Description, ChannelsAreMainSideChainAndOutputPorts)
{
  ASSERT_EQ(lilv_plugin_get_num_ports(world.plugin), ports.count());
  EXPECT_EQ(ports.n_inputs, 4);
  EXPECT_EQ(ports.n_main_inputs, 2);
  EXPECT_EQ(ports.n_outputs, 2);
  for(int channel = 0; channel < ports.n_inputs; ++channel)
  {
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port(ports.input(channel)), world.uri(LV2_CORE__AudioPort)));
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port(ports.input(channel)), world.uri(LV2_CORE__InputPort)));
    // Channels 0 and 1 must lack both properties, and channels 2 and 3 must have both.
    EXPECT_EQ(has(ports.input(channel), LV2_CORE_PREFIX "isSideChain"), channel >= 2) << channel;
    EXPECT_EQ(has(ports.input(channel), LV2_CORE__connectionOptional), channel >= 2) << channel;
  }
  for(int channel = 0; channel < ports.n_outputs; ++channel)
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port(ports.output(channel)), world.uri(LV2_CORE__OutputPort)));
  // Three stereo groups, the side-chain one of the main input.
  const std::string main = group(ports.input(0));
  const std::string sidechain = group(ports.input(2));
  EXPECT_EQ(group(ports.input(1)), main);
  EXPECT_EQ(group(ports.input(3)), sidechain);
  EXPECT_EQ(group(ports.output(0)), group(ports.output(1)));
  EXPECT_NE(main, sidechain);
  // The group is itself the subject of this query, and the null object asks for whatever value the
  // property has. The caller owns the returned node.
  LilvNode* of = lilv_world_get(world.world, world.uri(sidechain.c_str()), world.uri(LV2_PORT_GROUPS__sideChainOf), nullptr);
  ASSERT_NE(of, nullptr);
  EXPECT_EQ(lilv_node_as_uri(of), main);
  lilv_node_free(of);
  EXPECT_TRUE(designated(ports.enabled(), LV2_CORE__enabled));
  EXPECT_TRUE(has(ports.enabled(), LV2_CORE__toggled));
  EXPECT_TRUE(designated(ports.latency(), LV2_CORE__latency));
  EXPECT_TRUE(designated(ports.freewheel(), LV2_CORE__freeWheeling));
  EXPECT_TRUE(lilv_plugin_has_latency(world.plugin));
  EXPECT_EQ(lilv_plugin_get_latency_port_index(world.plugin), ports.latency());
}

TEST_F(Description, OneControlPortPerParameterWithItsSymbolRangeDefaultKindAndUnit)
{
  const uint32_t n = lilv_plugin_get_num_ports(world.plugin);
  // Sized by port, not by parameter, because lilv fills one entry for each port of the plug-in. A
  // bound or default that the bundle omits comes back as NaN, which equals nothing, so the
  // comparisons below fail for it.
  std::vector<float> minimum(n), maximum(n), defaults(n);
  lilv_plugin_get_port_ranges_float(world.plugin, minimum.data(), maximum.data(), defaults.data());
  // From the table's unit text to the URI expected in the bundle. Both "-" and the empty text mean
  // that the port must declare no unit.
  const std::map<std::string, std::string> units = {{"ms", LV2_UNITS__ms}, {"dB", LV2_UNITS__db}, {"-", ""}, {"", ""}};
  ASSERT_EQ(ports.n_params, DravelinParams::count);
  for(int index = 0; index < DravelinParams::count; ++index)
  {
    const DravelinParams::Param& param = DravelinParams::params[static_cast<size_t>(index)];
    SCOPED_TRACE(param.symbol.c_str());
    const uint32_t p = ports.param(index);
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port(p), world.uri(LV2_CORE__ControlPort)));
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port(p), world.uri(LV2_CORE__InputPort)));
    EXPECT_EQ(symbol(p), param.symbol.c_str());
    LilvNode* name = lilv_port_get_name(world.plugin, port(p));
    EXPECT_STREQ(lilv_node_as_string(name), param.name.c_str());
    lilv_node_free(name);
    // The comparison is exact, so the table's value is first narrowed to the float type that lilv
    // reports.
    EXPECT_EQ(minimum[p], static_cast<float>(param.minimum));
    EXPECT_EQ(maximum[p], static_cast<float>(param.maximum));
    EXPECT_EQ(defaults[p], static_cast<float>(param.default_value));
    EXPECT_EQ(has(p, LV2_CORE__toggled), param.kind == DravelinParams::Kind::toggle);
    // Whatever its kind in the table, no parameter may be declared integer or enumeration.
    EXPECT_FALSE(has(p, LV2_CORE__integer));
    EXPECT_FALSE(has(p, LV2_CORE__enumeration));
    // A unit missing from the map stops the test here with its text, before at() would throw.
    ASSERT_EQ(units.count(param.unit), 1u) << param.unit;
    EXPECT_EQ(unit(p), units.at(param.unit));
  }
  EXPECT_EQ(symbol(ports.enabled()), "enabled");
  EXPECT_EQ(symbol(ports.latency()), "latency");
  EXPECT_EQ(symbol(ports.freewheel()), "freewheel");
}

TEST_F(Description, FactoryPresetsHoldEveryParameterOfThePresetTable)
{
  LilvNodes* presets = lilv_plugin_get_related(world.plugin, world.uri(LV2_PRESETS__Preset));
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(DravelinParams::n_presets));
  Lv2TestHost::Uris uris;
  for(const DravelinParams::Preset& preset : DravelinParams::presets)
  {
    SCOPED_TRACE(preset.name);
    const std::string uri = Lv2Uris::preset(plug->get_identity(), preset.name);
    LilvNode* node = lilv_new_uri(world.world, uri.c_str());
    ASSERT_TRUE(lilv_nodes_contains(presets, node)) << uri;
    // Finding a preset does not load its contents. They must be loaded into the world before a
    // state can be made from them.
    lilv_world_load_resource(world.world, node);
    LilvState* state = lilv_state_new_from_world(world.world, &uris.map_feature, node);
    lilv_node_free(node);
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(lilv_state_get_label(state), preset.name);
    std::map<std::string, float> values;
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
          if(size == sizeof(float))
            (*static_cast<std::map<std::string, float>*>(user))[symbol] = *static_cast<const float*>(value);
        },
        &values);
    // Together with the lookup of each symbol below, the equal size rules out extra values in the
    // preset.
    EXPECT_EQ(values.size(), static_cast<size_t>(DravelinParams::count));
    const auto expected = DravelinParams::preset_values(preset);
    for(int index = 0; index < DravelinParams::count; ++index)
    {
      const char* symbol = DravelinParams::params[static_cast<size_t>(index)].symbol.c_str();
      // Must come before the indexing below, which would insert a zero for an absent symbol and
      // could match an expected zero.
      ASSERT_EQ(values.count(symbol), 1u) << symbol;
      EXPECT_EQ(values[symbol], static_cast<float>(expected[static_cast<size_t>(index)])) << symbol;
    }
    lilv_state_free(state);
  }
  lilv_nodes_free(presets);
}
