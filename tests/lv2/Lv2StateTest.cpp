// The state through the LV2 state interface: the saved state's 196 bytes as one property, a round trip
// through lilv, and exact values that the ports' floats do not undo.
#include <cstring>
#include <map>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "plugin/Dravelin.h"
#include "plugin/DravelinParams.h"
#include "tests/lv2/Lv2TestHost.h"

namespace
{
  using Lv2TestHost::Instance;

  // Built at the first call and shared by the helpers and tests below.
  const Lv2Ports& ports()
  {
    static const Lv2Ports layout(*create_dravelin());
    return layout;
  }

  /// The state property the plug-in stores, through its own interface.
  struct Stored
  {
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    uint32_t flags = 0;
    // The number of store calls. The other fields keep what the last call brought, so a second
    // property would show here.
    int properties = 0;
  };

  // Calls the plug-in's save directly instead of going through lilv, so the exact bytes, type and
  // flags can be checked.
  Stored save(Instance& instance)
  {
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance.instance, LV2_STATE__interface));
    Stored stored;
    EXPECT_NE(state, nullptr);
    // The callback must be a plain function without captures, so the instance and the result
    // travel together through the handle.
    const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                          uint32_t flags) {
      auto& target = *static_cast<std::pair<Instance*, Stored*>*>(handle);
      const std::string uri = Lv2Uris::state(dravelin_identity());
      // The key is a number from this instance's own map, so the same map has to turn it back into
      // a URI.
      EXPECT_STREQ(target.first->uris.unmap(key), uri.c_str());
      const auto* bytes = static_cast<const uint8_t*>(value);
      // The bytes are copied here, as the plug-in's pointer need not outlive the call.
      target.second->bytes.assign(bytes, bytes + size);
      target.second->type = type;
      target.second->flags = flags;
      ++target.second->properties;
      return LV2_STATE_SUCCESS;
    };
    std::pair<Instance*, Stored*> handle{&instance, &stored};
    EXPECT_EQ(state->save(instance.instance->lv2_handle, store, &handle, 0, nullptr), LV2_STATE_SUCCESS);
    return stored;
  }

  /// The saved state of these plain values and bypass word, as the VST 3 module writes it.
  std::vector<uint8_t> state_bytes(const std::vector<double>& values, uint32_t bypass)
  {
    // Eight bytes for each value, lowest byte first, then four for the bypass word: 24 values make
    // 24 * 8 + 4 = 196 bytes.
    std::vector<uint8_t> bytes;
    for(const double value : values)
    {
      uint64_t bits = 0;
      std::memcpy(&bits, &value, 8);
      // Shifting gives the same order on any machine. 1.0, whose bits are 3FF0000000000000 in hex,
      // becomes six zero bytes, then F0 and 3F.
      for(int b = 0; b < 8; ++b)
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    for(int b = 0; b < 4; ++b)
      bytes.push_back(static_cast<uint8_t>(bypass >> (8 * b)));
    return bytes;
  }

  std::vector<double> crafted_values()
  {
    // No float holds -23.4 or 0.65 exactly. The tests write them to the ports as floats and still
    // expect the bytes of the doubles, so a plug-in that merely widened the port's float would
    // fail: 0.65f widened is about 0.649999976.
    auto values = DravelinParams::preset_values(DravelinParams::presets[1]);
    values[DravelinParams::threshold_ch1] = -23.4;
    values[DravelinParams::ratio_ch2] = 7.5;
    values[DravelinParams::dry_wet_mix] = 0.65;
    return {values.begin(), values.end()};
  }

  void set_ports(Instance& instance, const std::vector<double>& values)
  {
    // Writes the parameter ports alone; the enabled port and the others keep their values. A run
    // has to follow before the plug-in takes these up.
    for(int index = 0; index < DravelinParams::count; ++index)
      instance.values[ports().param(index)] = static_cast<float>(values[static_cast<size_t>(index)]);
  }

  /// lilv's port callbacks: values read from and written to the instance's control ports.
  const void* port_value(const char* symbol, void* user, uint32_t* size, uint32_t* type)
  {
    auto& instance = *static_cast<Instance*>(user);
    *size = sizeof(float);
    *type = instance.uris.map(LV2_ATOM__Float);
    // The pointer stays valid after the return, since the array is not resized once the instance
    // is built.
    return &instance.values[instance.port(symbol)];
  }

  void set_port_value(const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
  {
    auto& instance = *static_cast<Instance*>(user);
    if(size == sizeof(float))
      instance.values[instance.port(symbol)] = *static_cast<const float*>(value);
  }
}

TEST(Lv2State, SavesTheSavedStatesBytesAsOnePortableChunk)
{
  Lv2TestHost::World world;
  Instance instance(world);
  const std::vector<double> values = crafted_values();
  set_ports(instance, values);
  // An LV2 plug-in reads its control ports in run, so the values must pass through one before they
  // are saved.
  instance.run(64);
  Stored stored = save(instance);
  EXPECT_EQ(stored.properties, 1);
  EXPECT_EQ(stored.type, instance.uris.map(LV2_ATOM__Chunk));
  // Portable means that another machine may read the bytes, which is why their order must be
  // fixed.
  EXPECT_EQ(stored.flags, static_cast<uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
  EXPECT_EQ(stored.bytes, state_bytes(values, 0));

  // The port says enabled and the state says bypassed, so 0 here must be saved as 1.
  instance.values[ports().enabled()] = 0;
  instance.run(64);
  EXPECT_EQ(save(instance).bytes, state_bytes(values, 1));
}

TEST(Lv2State, ARoundTripThroughLilvReopensToTheSameValuesBypassAndOutput)
{
  Lv2TestHost::World world;
  Instance first(world);
  set_ports(first, crafted_values());
  first.values[ports().enabled()] = 0;
  first.run(64);
  // lilv asks port_value for the control ports and the plug-in's save for its property, so the
  // state carries both.
  LilvState* state = lilv_state_new_from_instance(world.plugin, first.instance, &first.uris.map_feature, nullptr,
                                                  nullptr, nullptr, nullptr, port_value, &first, 0, nullptr);
  ASSERT_NE(state, nullptr);

  Instance second(world);
  // The second instance has already taken up its defaults, which the restore must then replace.
  second.run(64);
  lilv_state_restore(state, second.instance, set_port_value, &second, 0, nullptr);
  lilv_state_free(state);
  // Compares every port, the enabled port included. No run lies between the restore and the save
  // below, so the restored state must be there at once.
  EXPECT_EQ(second.values, first.values);
  EXPECT_EQ(save(second).bytes, save(first).bytes);

  // Bypassed, as saved: the outputs are the inputs.
  for(int c = 0; c < ports().n_inputs; ++c)
    for(size_t i = 0; i < 64; ++i)
      second.audio[ports().input(c)][i] = 0.01f * static_cast<float>(i) * (c % 2 == 0 ? 1.0f : -1.0f);
  // The inputs are ramps of opposite sign, 0.1 and -0.1 at frame 10, so exchanged channels would
  // be noticed.
  second.run(64);
  for(int c = 0; c < ports().n_outputs; ++c)
    for(size_t i = 0; i < 64; ++i)
      ASSERT_EQ(second.audio[ports().output(c)][i], second.audio[ports().input(c)][i]);
}

TEST(Lv2State, RestoredValuesStayExactWhileThePortsHoldTheirFloats)
{
  Lv2TestHost::World world;
  Instance instance(world);
  instance.run(64);
  // A value no float holds, as a VST 3 host's automation leaves it.
  std::vector<double> values = crafted_values();
  // A float keeps about seven digits and would round this to roughly 12.345679.
  values[DravelinParams::attack_ch1] = 12.3456789012345;
  std::vector<uint8_t> bytes = state_bytes(values, 0);
  const auto* state = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance.instance, LV2_STATE__interface));
  struct Retrieved
  {
    Instance* instance;
    std::vector<uint8_t>* bytes;
  } retrieved{&instance, &bytes};
  // The key is ignored, as one property is all there is. The returned pointer must hold until
  // restore returns, and the vector outlives that call.
  const auto retrieve = [](LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
    auto& from = *static_cast<Retrieved*>(handle);
    *size = from.bytes->size();
    *type = from.instance->uris.map(LV2_ATOM__Chunk);
    *flags = LV2_STATE_IS_POD;
    return from.bytes->data();
  };
  ASSERT_EQ(state->restore(instance.instance->lv2_handle, retrieve, &retrieved, 0, nullptr), LV2_STATE_SUCCESS);
  // The host sets the ports to the floats of the restored values, or leaves them as they were.
  set_ports(instance, values);
  // The ports have just changed from their defaults to rounded values. The plug-in must not take
  // this for the user's move, or the exact doubles would be lost.
  instance.run(64);
  EXPECT_EQ(save(instance).bytes, bytes);
  // A port the user moves afterwards takes over.
  instance.values[ports().param(DravelinParams::attack_ch1)] = 20;
  instance.run(64);
  // Just this value gives way; the others must still be saved as exact doubles.
  values[DravelinParams::attack_ch1] = 20;
  EXPECT_EQ(save(instance).bytes, state_bytes(values, 0));
}
