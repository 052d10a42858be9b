// How hosts learn values the plug-in changed itself (presets, the first preset at initialize), and that
// they never lose an edit to it: the rules on their own, then a host that behaves like Ardour.
#include <gtest/gtest.h>

#include <thread>

#include "host/HostSync.h"
#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace DravelinParams;

TEST(HostSync, TheFirstRequestOnlyBeforeTheFirstBlockAndOnce)
{
  {
    HostSync sync(3);
    EXPECT_FALSE(sync.take_restart_request());
    sync.initialized();
    EXPECT_TRUE(sync.take_restart_request());
    EXPECT_FALSE(sync.take_restart_request());
  }
  // From the first block on the host may hold edits it has not delivered.
  for(bool state : {false, true})
  {
    HostSync sync(3);
    sync.initialized();
    if(state)
      sync.state_set();
    else
      sync.block_begins();
    EXPECT_FALSE(sync.take_restart_request());
  }
}

TEST(HostSync, EachPathsCopyOfAPresetChoiceIsRecognisedOnce)
{
  HostSync sync(2);
  // Controller first (Ardour): the block's copy loads nothing, a second copy loads again.
  EXPECT_EQ(sync.controller_chose(1), HostSync::Choice::load);
  EXPECT_FALSE(sync.block_chose(1));
  EXPECT_TRUE(sync.block_chose(1));
  // Block first (JUCE): the controller's copy is told, with the values the block's preset left.
  const double values[2] = {0.25, 1.0};
  sync.block_loaded(2, values);
  EXPECT_EQ(sync.controller_chose(2), HostSync::Choice::host_copy);
  EXPECT_TRUE(sync.holds_block_preset_value(0, 0.25));
  EXPECT_FALSE(sync.holds_block_preset_value(1, 0.5));
  EXPECT_EQ(sync.controller_chose(2), HostSync::Choice::load);
  // Another preset, or an edit in between, makes the next choice the user's own.
  EXPECT_TRUE(sync.block_chose(1));
  EXPECT_EQ(sync.controller_chose(0), HostSync::Choice::load);
  sync.host_edited_through_block();
  EXPECT_TRUE(sync.block_chose(0));
  sync.block_loaded(0, values);
  sync.host_edited_through_controller();
  EXPECT_EQ(sync.controller_chose(0), HostSync::Choice::load);
}

namespace
{
  /// A host as Ardour is: a copy of every value that its controls show; edits set the copy and are
  /// queued for the next block; restartComponent reads every value again and queues what differs;
  /// performEdit is the plug-in's edit. It processes each block on a thread of its own and reconfigures
  /// (setActive) on yet another. Until `ready`, the host is still building its wrapper: any call back is
  /// a crash there, counted here.
  class ShadowHost final : public IComponentHandler
  {
  public:
    explicit ShadowHost(Vst3Host::Plugin& plugin)
      : plugin(plugin)
    {
      for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
        shadow.push_back(plugin.controller()->getParamNormalized(id));
      plugin.controller()->setComponentHandler(this);
    }
    ~ShadowHost() { plugin.controller()->setComponentHandler(nullptr); }

    void edit(ParamID id, double normalized)
    {
      shadow[id] = normalized;
      queued.add(id, 0, normalized);
    }
    /// Ardour's set_program: the choice queued for the processor and handed to the controller.
    void choose_preset(int index)
    {
      queued.add(preset_id, 0, index / 2.0);
      plugin.controller()->setParamNormalized(preset_id, index / 2.0);
    }
    void process_on_new_thread(const Channels& in)
    {
      std::thread([&] {
        std::vector<const double*> inputs;
        for(const auto& channel : in)
          inputs.push_back(channel.data());
        Channels out = silence(2, static_cast<int>(in[0].size()));
        std::vector<double*> outputs{out[0].data(), out[1].data()};
        plugin.process(inputs.data(), outputs.data(), static_cast<int32>(in[0].size()), &queued, &reported);
      }).join();
      queued.clear();
    }
    void reconfigure_on_new_thread()
    {
      std::thread([&] {
        plugin.set_active(false);
        plugin.set_active(true);
      }).join();
    }

    tresult PLUGIN_API restartComponent(int32 flags) override
    {
      if(!ready)
        ++calls_unready;
      ++restarts;
      if((flags & kParamValuesChanged) != 0)
      {
        for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
        {
          const double value = plugin.controller()->getParamNormalized(id);
          if(value != shadow[id])
            edit(id, value);
        }
      }
      return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
      if(!ready)
        ++calls_unready;
      if(id < static_cast<ParamID>(count))
        edit(id, value);
      return kResultOk;
    }
    tresult PLUGIN_API beginEdit(ParamID) override { return gesture(); }
    tresult PLUGIN_API endEdit(ParamID) override { return gesture(); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
      if(FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
      {
        *obj = this;
        return kResultOk;
      }
      *obj = nullptr;
      return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst3Host::Plugin& plugin;
    std::vector<double> shadow;
    Vst3Host::ParameterChanges queued;
    Vst3Host::ParameterChanges reported;
    bool ready = false;
    int calls_unready = 0;
    int restarts = 0;
    int gestures = 0;

  private:
    tresult gesture()
    {
      ++gestures;
      return kResultOk;
    }
  };
}

// A host that activates the plug-in before its wrapper is built gets no call back from inside that, nor
// from initialize or setupProcessing; it learns the first preset's values from the state it reads.
TEST(HostSync, AHalfBuiltHostIsNeverCalledBack)
{
  Vst3Host::Plugin plugin(module(), false);
  ShadowHost host(plugin);
  ASSERT_EQ(plugin.initialize(), kResultOk);
  host.plugin.controller()->setComponentHandler(&host);
  for(int round = 0; round < 2; ++round)
  {
    plugin.set_bus_arrangements(4, 2);
    plugin.setup({48000.0, 256, 32, false});
    plugin.set_active(true);
    plugin.set_active(false);
  }
  EXPECT_EQ(host.calls_unready, 0);
  host.ready = true;
  plugin.get_state();
  EXPECT_EQ(host.restarts, 1);
  for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
    EXPECT_EQ(host.shadow[id], plugin.get_normalized(id)) << id;
}

// Ardour's tight sequence: a factory preset from its menu, edits at once, then the side-chain wired
// (setActive on a DSP thread), each block on another thread. The edits stay, the host's copy shows
// the plug-in's values, and it was told the preset's values as edits without gestures.
TEST(HostSync, EditsRightAfterAPresetSurviveAReconfiguration)
{
  Instance instance(4, 32, 256);
  ShadowHost host(instance.plugin);
  host.ready = true;
  const Channels in = test_signal(4, 256);
  for(int round = 0; round < 24; ++round)
  {
    SCOPED_TRACE(round);
    host.choose_preset(round % 3);
    for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
      EXPECT_EQ(host.shadow[id], instance.plugin.get_normalized(id)) << "after the preset, " << id;
    const double mix = 0.3 + 0.01 * round;
    const double threshold = 0.2 + 0.02 * round;
    host.edit(dry_wet_mix, mix);
    host.edit(threshold_ch2, threshold);
    host.reconfigure_on_new_thread();
    host.process_on_new_thread(in);
    host.process_on_new_thread(in);
    // Within the rounding of a plain value stored and read back as normalized.
    EXPECT_NEAR(instance.plugin.get_normalized(dry_wet_mix), mix, 1e-12);
    EXPECT_NEAR(instance.plugin.get_normalized(threshold_ch2), threshold, 1e-12);
    for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
      EXPECT_NEAR(host.shadow[id], instance.plugin.get_normalized(id), 1e-12) << id;
  }
  EXPECT_EQ(host.restarts, 0);
  EXPECT_EQ(host.gestures, 0);
}

// JUCE's order: the block carries the choice first, the controller's copy follows. The block reports the
// values; the copy tells them as edits (JUCE ignores reports) and loads nothing again.
TEST(HostSync, APresetABlockLoadedIsReportedAndToldWithTheControllersCopy)
{
  Instance instance(2, 64, 256);
  instance.run(test_signal(2, 64), 64);
  Vst3Host::HandlerLog& log = instance.plugin.handler_log();
  log = {};
  instance.set_normalized(preset_id, 0.5);
  instance.run(test_signal(2, 64), 64);
  EXPECT_EQ(instance.reported.getParameterCount(), count);
  EXPECT_EQ(instance.plugin.get_normalized(middle_side), 1.0);
  EXPECT_TRUE(log.perform_edits.empty());

  // An edit delivered in between is the host's own: it is not told back.
  instance.set_normalized(dry_wet_mix, 0.25);
  instance.run(test_signal(2, 64), 64);
  EXPECT_EQ(instance.plugin.set_normalized(preset_id, 0.5), kResultOk);
  EXPECT_EQ(log.perform_edits.size(), static_cast<size_t>(count - 1));
  for(const auto& [id, value] : log.perform_edits)
  {
    EXPECT_NE(id, static_cast<ParamID>(dry_wet_mix));
    EXPECT_EQ(value, instance.plugin.get_normalized(id));
  }
  EXPECT_EQ(instance.plugin.get_normalized(dry_wet_mix), 0.25);
  EXPECT_TRUE(log.restart_flags.empty());
  EXPECT_TRUE(log.begin_edits.empty());
  instance.run(test_signal(2, 64), 64);
  EXPECT_EQ(instance.reported.getParameterCount(), 0);
}

// Preset menus and validators set the preset and bypass through the controller; the host's copy of the
// change that follows with a block loads nothing again.
TEST(HostSync, PresetAndBypassSetThroughTheController)
{
  Instance instance(2, 64, 256, true);
  Vst3Host::HandlerLog& log = instance.plugin.handler_log();
  instance.run(test_signal(2, 64), 64);
  log = {};

  EXPECT_EQ(instance.plugin.set_normalized(bypass_id, 1.0), kResultOk);
  EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 1.0);
  const Channels in = test_signal(2, 256);
  EXPECT_EQ(instance.run(in, 64), in);
  EXPECT_EQ(instance.plugin.set_normalized(bypass_id, 0.2), kResultOk);
  EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 0.0);
  EXPECT_EQ(instance.plugin.set_normalized(bypass_id, std::nan("")), kResultFalse);
  EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 0.0);

  // The preset applies at once, and the host learns what changed as edits from inside the call.
  const std::vector<double> before = [&] {
    std::vector<double> values;
    for(ParamID id = 0; id < static_cast<ParamID>(count); ++id)
      values.push_back(instance.plugin.get_normalized(id));
    return values;
  }();
  EXPECT_EQ(instance.plugin.set_normalized(preset_id, 0.5), kResultOk);
  EXPECT_EQ(instance.plugin.get_normalized(preset_id), 0.5);
  EXPECT_EQ(instance.plugin.get_normalized(middle_side), 1.0);
  ASSERT_FALSE(log.perform_edits.empty());
  for(const auto& [id, value] : log.perform_edits)
  {
    EXPECT_NE(before[id], value) << id;
    EXPECT_EQ(value, instance.plugin.get_normalized(id)) << id;
  }
  const size_t told = log.perform_edits.size();

  // The echo changes nothing further and reports nothing.
  instance.set_normalized(dry_wet_mix, 0.25);
  instance.set_normalized(preset_id, 0.5);
  instance.run(test_signal(2, 64), 64);
  EXPECT_EQ(instance.plugin.get_normalized(dry_wet_mix), 0.25);
  EXPECT_EQ(instance.reported.getParameterCount(), 0);
  EXPECT_EQ(log.perform_edits.size(), told);

  // Once anything else has changed, the same preset chosen again loads again.
  EXPECT_EQ(instance.plugin.set_normalized(preset_id, 0.5), kResultOk);
  EXPECT_EQ(instance.plugin.get_normalized(dry_wet_mix), 0.0);
  EXPECT_EQ(log.perform_edits.size(), told + 1);
  EXPECT_TRUE(log.restart_flags.empty());
  EXPECT_TRUE(log.begin_edits.empty());

  // Values that name no preset are refused and change nothing.
  for(double value : {-0.1, std::nan("")})
  {
    EXPECT_EQ(instance.plugin.set_normalized(preset_id, value), kResultFalse);
    EXPECT_EQ(instance.plugin.get_normalized(preset_id), 0.5);
  }
}
