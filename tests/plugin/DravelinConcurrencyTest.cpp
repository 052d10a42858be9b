// Edits, preset loads and resets from other threads while blocks run, as hosts and editors do.

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"
#include "framework/IGraphics.h"

using namespace DravelinParams;

// The test's own thread plays the host's audio thread and runs blocks until the editor thread has
// made its 600 edits. A third thread changes the sample rate meanwhile. One NaN or infinity in any
// output sample fails the test.
TEST(DravelinConcurrency, ChangesFromOtherThreadsNeverDisturbABlock)
{
  Dravelin plug;
  plug.set_in_channel_connected(2, true);
  plug.set_in_channel_connected(3, true);
  set_value(plug, dry_wet_mix, 1);
  const TestSignals signals(256);
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  std::vector<double> left(256), right(256);
  double* outputs[2] = {left.data(), right.data()};

  std::atomic<bool> done = false;
  std::thread editor([&] {
    // Curve settings start table refills; switches rewire the graph between blocks.
    const int indices[] = {ratio_ch1, softness_ch2, color_ch1, quality_ch2, middle_side, link_channels, enable_ch1,
                           sidechain, attack_ch2, rms_ch1, threshold_ch2, makeup_ch1};
    for(int i = 0; i < 600; ++i)
    {
      // Twelve indices against seven values: the two cycles share no factor, so every parameter
      // gets all of 0, 1/6 .. 1 within 84 steps. Step 8, for example, sets attack_ch2 to 1/6. This
      // thread takes no lock itself, unlike the other two.
      plug.set_param_normalized_and_notify(indices[i % std::size(indices)], (i % 7) / 6.0);
      // Twelve loads in all, cycling through presets 0, 1 and 2.
      if(i % 50 == 0)
        plug.restore_preset((i / 50) % 3);
    }
    done = true;
  });
  std::thread setup([&] {
    for(int i = 0; i < 20; ++i)
    {
      // Rate change and reset share one hold of the lock, so no block runs between them.
      IPlugBase::Guard guard(plug.get_lock());
      plug.set_sample_rate(i % 2 == 0 ? 48000 : 44100);
      plug.reset();
    }
  });

  bool all_finite = true;
  while(!done)
  {
    IPlugBase::Guard guard(plug.get_lock());  // the host holds the lock for the whole block
    plug.process_block(inputs, outputs, 256);
    for(size_t i = 0; i < left.size(); ++i)
      all_finite = all_finite && std::isfinite(left[i]) && std::isfinite(right[i]);
  }
  editor.join();
  // The block loop waits for the editor only; this thread may still be using `plug`.
  setup.join();
  EXPECT_TRUE(all_finite);
}

TEST(DravelinConcurrency, CurveChangesFromTwoThreadsThenDestructionDuringARefill)
{
  const TestSignals signals(128);
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  std::vector<double> left(128), right(128);
  double* outputs[2] = {left.data(), right.data()};
  for(int round = 0; round < 4; ++round)
  {
    // On the heap, so that the round decides the moment of destruction.
    auto plug = std::make_unique<Dravelin>();
    std::atomic<int> editing = 2;
    // An editor and a host automation thread, each turning one section's curve knobs.
    const auto turn = [&](int section) {
      const int first = section_first[section];
      for(int i = 0; i < 150; ++i)
      {
        const int index = first + ratio + i % 4;  // ratio, softness, color, quality
        // Neighbouring steps differ widely: section 0 gets 0, 0.7, 0.3, 1.0 and so on. Each knob
        // meets all eleven values in 44 steps.
        plug->set_param_normalized_and_notify(index, ((i * 7 + section) % 11) / 10.0);
      }
      // Counts this thread out; blocks go on until both have finished.
      --editing;
    };
    std::thread editor(turn, 0);
    std::thread automation(turn, 1);
    while(editing > 0)
    {
      IPlugBase::Guard guard(plug->get_lock());
      plug->process_block(inputs, outputs, 128);
    }
    editor.join();
    automation.join();
    // A refill is running (or about to) on both curves when the instance goes.
    plug->set_param_normalized_and_notify(ratio_ch1, 0.3 + round / 10.0);
    plug->set_param_normalized_and_notify(color_ch2, 0.9);
    // Rounds 0 and 2 run one more block after the last edits, rounds 1 and 3 destroy the instance
    // straight away.
    if(round % 2 == 0)
      plug->process_block(inputs, outputs, 128);
    // Resets the unique_ptr and so destroys the plug-in; it is not the plug-in's own reset(). Both
    // threads that refer to it have been joined.
    plug.reset();
  }
}

TEST(DravelinConcurrency, EditorDrawsAndEditsWhileBlocksAutomateTheLink)
{
  Dravelin plug;
  const TestSignals signals(256);
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  std::vector<double> left(256), right(256);
  double* outputs[2] = {left.data(), right.data()};
  IGraphics& graphics = *plug.get_graphics();
  graphics.open();

  std::atomic<bool> done = false;
  std::thread audio([&] {
    // Automation in blocks: the link grays section 2's controls from this thread.
    for(int block = 0; !done; ++block)
    {
      IPlugBase::Guard guard(plug.get_lock());
      // The link flips with every block, so the gray-out keeps changing while the other thread
      // draws.
      plug.set_param_normalized_and_notify(link_channels, block % 2);
      plug.set_param_normalized_and_notify(rms_ch2, (block % 10) / 10.0);
      plug.process_block(inputs, outputs, 256);
    }
  });
  for(int frame = 0; frame < 60; ++frame)
  {
    graphics.on_mouse_down(270, 70);  // RMS ch1
    // Upward drags of 0 to 19 pixels; frames 0, 20 and 40 release where they pressed.
    graphics.on_mouse_drag(270, 70 - frame % 20);
    graphics.on_mouse_up(270, 70 - frame % 20);
    graphics.draw_dirty();
  }
  done = true;
  audio.join();
  graphics.close();
  // Reading the buffers without the lock is possible because the audio thread has been joined.
  EXPECT_TRUE(std::isfinite(left[0]) && std::isfinite(right[0]));
}
