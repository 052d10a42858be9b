// process_block allocates nothing from the first block on, once a reset has met the host's longest block:
// in every topology, after every switch change, editor open or not.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"
#include "framework/IGraphics.h"
#include "tests/support/AllocationCounter.h"

using namespace DravelinParams;

namespace
{
  /// The plug-in with its side-chain connected, fed blocks of up to 512 frames.
  struct SwitchedPlug
  {
    const TestSignals signals{512};
    const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                               signals.channels[3].data()};
    std::vector<double> left = std::vector<double>(512), right = std::vector<double>(512);
    double* outputs[2] = {left.data(), right.data()};
    Dravelin plug;

    SwitchedPlug()
    {
      plug.set_in_channel_connected(2, true);
      plug.set_in_channel_connected(3, true);
      // As a host sets up processing.
      plug.set_block_size(512);
      plug.reset();
    }

    /// Middle/side, link and the two enables from the low four bits of `switches`.
    void set_switches(int switches, bool sidechain_on)
    {
      set_value(plug, middle_side, switches & 1);
      set_value(plug, link_channels, (switches & 2) != 0);
      set_value(plug, enable_ch1, (switches & 4) != 0);
      set_value(plug, enable_ch2, (switches & 8) != 0);
      set_value(plug, sidechain, sidechain_on);
    }

    void block(int frames) { plug.process_block(inputs, outputs, frames); }
  };
}

TEST(DravelinAllocation, SteadyStateBlocksAllocateNothingInAnyTopology)
{
  SwitchedPlug switched;
  Dravelin& plug = switched.plug;
  set_value(plug, dry_wet_mix, 0.5);
  for(int switches = 0; switches < 16; ++switches)
  {
    for(const bool sidechain_on : {false, true})
    {
      switched.set_switches(switches, sidechain_on);
      set_value(plug, ratio_ch1, 3 + switches);  // leaves a table refill running: the direct path too
      switched.block(512);

      AllocationCounter::start_all_threads();
      for(const int frames : {512, 64, 1, 0, 333, 512})
        switched.block(frames);
      plug.wait_for_gain_tables();
      for(const int frames : {512, 64})
        switched.block(frames);
      AllocationCounter::stop();
      EXPECT_EQ(AllocationCounter::count(), 0) << "switches " << switches << ", side-chain " << sidechain_on;
    }
  }
}

TEST(DravelinAllocation, TheFirstBlockAndEveryBlockAfterASwitchRewiresTheGraphAllocateNothing)
{
  // The first block after a change rebuilds the pull order with its fused chains and groups, and brings
  // in filters that have not run since the reset, the very first block too; after a reset at the same
  // rate as well, which drops the dynamics filters' arrays.
  SwitchedPlug switched;
  for(const bool after_second_reset : {false, true})
  {
    for(int switches = 0; switches < 32; ++switches)
    {
      switched.set_switches(switches, (switches & 16) != 0);
      AllocationCounter::start_this_thread();
      switched.block(512);
      AllocationCounter::stop();
      EXPECT_EQ(AllocationCounter::count(), 0) << "switches " << switches << ", after the second reset " << after_second_reset;
    }
    switched.plug.reset();
  }
}

TEST(DravelinAllocation, BlocksAllocateNothingWhileTheEditorDrawsAndIsDragged)
{
  const TestSignals signals(256);
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  std::vector<double> left(256), right(256);
  double* outputs[2] = {left.data(), right.data()};
  Dravelin plug;
  set_value(plug, dry_wet_mix, 1);
  plug.set_block_size(256);
  plug.reset();
  IGraphics& graphics = *plug.get_graphics();
  graphics.open();
  graphics.draw_dirty();

  std::atomic<bool> done = false;
  std::atomic<long> audio_allocations = -1;
  std::thread audio([&] {
    AllocationCounter::start_this_thread();
    while(!done)
    {
      IPlugBase::Guard guard(plug.get_lock());  // as the host's process call does
      plug.process_block(inputs, outputs, 256);
    }
    audio_allocations = AllocationCounter::count();
    AllocationCounter::stop();
  });
  // Drag the ratio knob (table refills), the link switch (rewiring, gray-out) and a text knob,
  // drawing every frame.
  for(int round = 0; round < 20; ++round)
  {
    graphics.on_mouse_down(680, 70);
    for(int step = 1; step <= 10; ++step)
    {
      graphics.on_mouse_drag(680, 70 + (round % 2 == 0 ? -step : step) * 3);
      graphics.draw_dirty();
    }
    graphics.on_mouse_up(680, 70);
    graphics.on_mouse_down(60, 208);
    graphics.on_mouse_up(60, 208);
    graphics.on_mouse_down(270, 70);
    graphics.on_mouse_drag(270, 60 + round);
    graphics.on_mouse_up(270, 60 + round);
    graphics.draw_dirty();
  }
  done = true;
  audio.join();
  graphics.close();
  EXPECT_EQ(audio_allocations.load(), 0);
}
