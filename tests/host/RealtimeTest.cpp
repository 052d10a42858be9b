// Curve automation through the process queue: the audio thread never creates a thread nor allocates.

#include <cmath>

#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadCreationCounter.h"

using namespace HostTest;

TEST(HostRealtime, CurveSettingsChangedEveryBlockCreateNoThreadAndAllocateNothing)
{
  // The smaller block gives many short calls and the larger few long ones; both add up to the same
  // stretch of audio.
  for(const int block : {64, 512})
  {
    SCOPED_TRACE(block);
    Instance instance(4, 32, block);
    instance.expand();
    instance.set_plain(DravelinParams::sidechain, 1);
    Channels in = test_signal(4, block);
    Channels out = silence(2, block);
    const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[] = {out[0].data(), out[1].data()};
    // This uncounted block carries the sidechain change queued above, and clearing the queue
    // afterwards keeps it from being sent again.
    instance.plugin.process(inputs, outputs, block, &instance.changes);
    instance.changes.clear();

    const ParamID curve_settings[] = {DravelinParams::ratio_ch1, DravelinParams::softness_ch1, DravelinParams::color_ch1,
                                      DravelinParams::quality_ch1, DravelinParams::ratio_ch2, DravelinParams::color_ch2};
    // Ten seconds at 44.1 kHz: 441000 / 64 gives 6890 blocks, 441000 / 512 gives 861.
    const int blocks = 10 * 44100 / block;
    // The samples are judged into a flag, so no test assertion runs while the counters are on.
    bool finite = true;
    // Every thread is counted: the refill workers run all along.
    AllocationCounter::start_all_threads();
    ThreadCreationCounter::start();
    for(int n = 0; n < blocks; ++n)
    {
      instance.changes.clear();
      // The setting, its place in the block and its value cycle at different lengths. With 64
      // frames, block 100 sets ratio_ch2 (100 % 6 = 4) at sample 36 to 3 / 96.
      instance.changes.add(curve_settings[n % std::size(curve_settings)], n % block, (n % 97) / 96.0);
      // A second point on the last sample changes the first ratio in every block, whichever
      // setting the line above picked.
      instance.changes.add(DravelinParams::ratio_ch1, block - 1, (n % 13) / 12.0);
      instance.plugin.process(inputs, outputs, block, &instance.changes);
      for(int i = 0; i < block; ++i)
        finite = finite && std::isfinite(out[0][static_cast<size_t>(i)]) && std::isfinite(out[1][static_cast<size_t>(i)]);
    }
    ThreadCreationCounter::stop();
    AllocationCounter::stop();
    EXPECT_EQ(AllocationCounter::count(), 0);
    EXPECT_EQ(ThreadCreationCounter::count(), 0);
    EXPECT_TRUE(finite);
  }
  // The skip comes last, so the allocation and finiteness checks have run by then.
  if(!ThreadCreationCounter::available())
    GTEST_SKIP() << "thread creation is not counted under the sanitizers";
}

TEST(HostRealtime, NoBlockAllocatesFromTheFirstOnAfterAStateLoadAPresetOrASwitchChange)
{
  // Each block is the first of its topology since the setup: the graph's arrays must already be there.
  for(const int precision : {32, 64})
  {
    SCOPED_TRACE(precision);
    Instance instance(4, precision, 512);
    Channels in = test_signal(4, 512);
    Channels out = silence(2, 512);
    const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[] = {out[0].data(), out[1].data()};
    // The queued changes take effect inside the counted block. The counter stops before the queue
    // is cleared and the result checked, so only process() is measured.
    const auto counted_block = [&](const char* after) {
      AllocationCounter::start_all_threads();
      instance.plugin.process(inputs, outputs, 512, &instance.changes);
      AllocationCounter::stop();
      instance.changes.clear();
      EXPECT_EQ(AllocationCounter::count(), 0) << "the first block after " << after;
    };

    instance.expand();
    counted_block("the setup");
    std::vector<uint8_t> state = instance.plugin.get_state();
    put_value(state, DravelinParams::middle_side, 1);
    put_value(state, DravelinParams::link_channels, 1);
    put_value(state, DravelinParams::enable_ch1, 0);
    ASSERT_EQ(instance.plugin.set_state(state), Steinberg::kResultOk);
    counted_block("a state load");
    instance.set_normalized(preset_id, 0.5);  // "Middle/side compression", loaded in the block
    counted_block("a preset load");
    // Five bits give the 32 combinations: bits 0 to 3 go to the four consecutive ids from
    // middle_side on, bit 4 to the sidechain. For 19 (10011 in binary) the first two switches and
    // the sidechain are on.
    for(int switches = 0; switches < 32; ++switches)
    {
      SCOPED_TRACE(switches);
      for(int bit = 0; bit < 4; ++bit)
        instance.set_plain(static_cast<ParamID>(DravelinParams::middle_side + bit), (switches >> bit) & 1);
      instance.set_plain(DravelinParams::sidechain, switches >> 4);
      counted_block("a switch change");
    }
  }
}
