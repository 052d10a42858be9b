// Edits, preset loads and resets from other threads while blocks run, as hosts and editors do.

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"

using namespace DravelinParams;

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
      plug.set_param_normalized_and_notify(indices[i % std::size(indices)], (i % 7) / 6.0);
      if(i % 50 == 0)
        plug.restore_preset((i / 50) % 3);
    }
    done = true;
  });
  std::thread setup([&] {
    for(int i = 0; i < 20; ++i)
    {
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
  setup.join();
  EXPECT_TRUE(all_finite);
}
