// The audio path of process: precisions, channel configurations, side-chain, in-place buffers, bypass,
// parameter queues, preset selection, and the calls hosts really make (long, empty, bufferless blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/host/HostTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace DravelinParams;

namespace
{
  using Raw32 = HostTest::RawBlock<float>;

  /// Output level relative to the main input's, over the second half of the run.
  double level_ratio(const Channels& in, const Channels& out)
  {
    // Only channel 0 is measured. The first half of the run is dropped so that the expander has
    // had time to open or close; of 8192 samples, the last 4096 count.
    const size_t half = in[0].size() / 2;
    std::vector<double> a(in[0].begin() + static_cast<long>(half), in[0].end());
    std::vector<double> b(out[0].begin() + static_cast<long>(half), out[0].end());
    return level_rms(b) / level_rms(a);
  }

  // The peak stays at `level`, and each channel starts one radian after the one before, so left
  // and right differ. A period is 2 * pi / 0.03, about 209 samples, so the 4096 samples used by
  // level_ratio hold more than 19 periods and the cut at the window's ends hardly moves the level.
  Channels steady_sine(int channels, int frames, double level)
  {
    Channels out = silence(channels, frames);
    for(int c = 0; c < channels; ++c)
      for(int i = 0; i < frames; ++i)
        out[static_cast<size_t>(c)][static_cast<size_t>(i)] = level * std::sin(0.03 * i + c);
    return out;
  }
}

TEST(HostProcess, SideChainDetectsOnlyWhenChannelsTwoAndThreeAreConnected)
{
  // A loud main signal above the threshold and a silent side-chain: detecting on the side-chain
  // closes the expander, detecting on the main signal leaves it open. A loud side-chain keeps it open
  // when it is the one detected on.
  struct Case
  {
    int inputs;
    int precision;
    bool sidechain_switch;
    // The bus has four channels, but the pointers of channels 2 and 3 are null. The switch alone
    // must not select the side-chain then: detection stays on the main signal and the expander
    // stays open.
    bool null_sidechain_pointers;
    bool closes;
    bool loud_sidechain = false;
  };
  // For example, {4, 64, true, false, true} has the switch on, real pointers and a zeroed
  // side-chain, so the output must fall below a tenth of the input. With 2 inputs and the same
  // switch there is nothing to detect on but the main pair, and the ratio must stay above 0.9.
  const Case cases[] = {
    {4, 64, true, false, true},   {4, 32, true, false, true},  {4, 64, false, false, false},
    {2, 64, true, false, false},  {2, 32, true, false, false}, {4, 64, true, true, false},
    {4, 32, true, true, false},   {4, 64, true, false, false, true}, {4, 32, true, false, false, true},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.inputs << " inputs, " << c.precision << " bit, switch "
                                    << c.sidechain_switch << ", null pointers " << c.null_sidechain_pointers
                                    << ", loud side-chain " << c.loud_sidechain);
    Instance instance(c.inputs, c.precision);
    instance.expand();
    instance.set_normalized(sidechain, c.sidechain_switch ? 1.0 : 0.0);
    Channels in = steady_sine(c.inputs, 8192, 0.5);
    // The loud case is part of the loop condition: with loud_sidechain set the body never runs and
    // channels 2 and 3 keep their sine. With two inputs there is nothing to clear.
    for(size_t ch = 2; ch < in.size() && !c.loud_sidechain; ++ch)
      std::fill(in[ch].begin(), in[ch].end(), 0.0);

    Channels out;
    // Channels cannot express a null pointer, so these cases call the plugin directly, in the same
    // blocks of 256. The queued settings then have to be handed over by hand, once, with the first
    // block.
    if(c.null_sidechain_pointers)
    {
      out = silence(2, 8192);
      const double* inputs[] = {in[0].data(), in[1].data(), nullptr, nullptr};
      for(int start = 0; start < 8192; start += 256)
      {
        const double* block_in[] = {inputs[0] + start, inputs[1] + start, nullptr, nullptr};
        double* block_out[] = {out[0].data() + start, out[1].data() + start};
        instance.plugin.process(block_in, block_out, 256, start == 0 ? &instance.changes : nullptr);
      }
    }
    else
      out = instance.run(in, 256);

    const double ratio = level_ratio(in, out);
    // A ratio between 0.1 and 0.9 fails whichever result is expected, so a half-closed expander
    // cannot pass for either one.
    if(c.closes)
      EXPECT_LT(ratio, 0.1);
    else
      EXPECT_GT(ratio, 0.9);
  }
}

TEST(HostProcess, ThirtyTwoAndSixtyFourBitAgree)
{
  const Channels in = test_signal(2, 4096);
  // Offline, so that both wait for the same gain tables.
  Instance single(2, 32, 256, true);
  Instance twice(2, 64, 256, true);
  single.expand();
  twice.expand();
  const Channels out32 = single.run(in, 256);
  const Channels out64 = twice.run(in, 256);
  // The largest difference over both channels and all samples, including the start of the run,
  // where the gain is still moving.
  double worst = 0.0;
  for(size_t c = 0; c < 2; ++c)
    for(size_t i = 0; i < in[c].size(); ++i)
      worst = std::max(worst, std::fabs(out32[c][i] - out64[c][i]));
  // The bound leaves room for samples being narrowed to float, an error of at most about 6e-8 for
  // values up to 1, and for what that does to the computed gain. The next check is needed because
  // a module that only copied its input would meet this bound too.
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(std::fabs(out64[0][2000] - in[0][2000]), 1e-4);  // the expander did change the signal
}

TEST(HostProcess, InPlaceBuffersGiveTheSameResult)
{
  for(int precision : {32, 64})
  {
    SCOPED_TRACE(precision);
    const Channels in = test_signal(4, 2048);
    // Both instances run offline. In real time they could take up new gain tables at different
    // blocks, and the exact comparison below would then depend on timing.
    Instance separate(4, precision, 256, true);
    Instance in_place(4, precision, 256, true);
    for(Instance* instance : {&separate, &in_place})
    {
      instance->expand();
      // With the side-chain on, all four inputs affect the result, so the overwritten main pair
      // and the untouched detector pair are both covered.
      instance->set_normalized(sidechain, 1.0);
    }
    const Channels expected = separate.run(in, 256);

    // Channels 0 and 1 of io are input and output at once, while 2 and 3 are only read. Output
    // written before the input at that place has been read would destroy it and show up as a
    // difference from the separate buffers.
    Channels io = in;
    for(int start = 0; start < 2048; start += 256)
    {
      const double* inputs[] = {io[0].data() + start, io[1].data() + start, io[2].data() + start,
                                io[3].data() + start};
      double* outputs[] = {io[0].data() + start, io[1].data() + start};
      in_place.plugin.process(inputs, outputs, 256, start == 0 ? &in_place.changes : nullptr);
    }
    EXPECT_EQ(io[0], expected[0]);
    EXPECT_EQ(io[1], expected[1]);
  }
}

TEST(HostProcess, BypassPassesTheMainInputAboveHalf)
{
  for(int precision : {32, 64})
  {
    SCOPED_TRACE(precision);
    const Channels in = test_signal(2, 1024);
    Instance instance(2, precision);
    instance.expand();
    // The stored value is a switch, not the number sent: 0.7 reads back as 1.0, and the 0.5 sent
    // further down reads back as 0.0, so exactly half still counts as off.
    instance.set_normalized(bypass_id, 0.7);
    const Channels bypassed = instance.run(in, 256);
    EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 1.0);
    // Bypass has to be exact, not just close. In 32-bit the samples pass through float, so the
    // reference is the input narrowed the same way.
    for(size_t c = 0; c < 2; ++c)
      for(size_t i = 0; i < in[c].size(); ++i)
        ASSERT_EQ(bypassed[c][i], precision == 64 ? in[c][i] : static_cast<float>(in[c][i]));

    instance.set_normalized(bypass_id, 0.5);
    const Channels processed = instance.run(in, 256);
    EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 0.0);
    EXPECT_NE(processed[0], bypassed[0]);

    // The last point of the queue decides; a new setupProcessing clears the bypass.
    instance.changes.add(bypass_id, 0, 0.9);
    // Both points fall into one block of 256: 0.9 alone would switch the bypass on, but 0.2 comes
    // later in the queue and leaves it off.
    instance.changes.add(bypass_id, 100, 0.2);
    instance.run(in, 256);
    EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 0.0);
    // The bypass is switched on and confirmed first; otherwise the 0.0 read after the new setup
    // would prove nothing. The instance is deactivated before that setup because VST 3 allows
    // setupProcessing only while the component is inactive.
    instance.set_normalized(bypass_id, 1.0);
    instance.run(in, 256);
    EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 1.0);
    instance.plugin.set_active(false);
    instance.plugin.setup({44100.0, 256, precision, false});
    EXPECT_EQ(instance.plugin.get_normalized(bypass_id), 0.0);
  }
}

TEST(HostProcess, LastPointOfEachQueueWinsAndUnreadableQueuesAreSkipped)
{
  Instance instance;
  instance.changes.add(dry_wet_mix, 0, 0.2);
  instance.changes.add(dry_wet_mix, 10, 0.8);
  // A queue without points has no last value to read, so the threshold must keep what it held
  // before the block.
  instance.changes.add_empty_queue(threshold_ch1);
  instance.changes.add(0x12345678, 0, 1.0);  // no such parameter
  const double threshold_before = instance.plugin.get_normalized(threshold_ch1);
  instance.run(test_signal(2, 64), 64);
  EXPECT_DOUBLE_EQ(instance.plugin.get_normalized(dry_wet_mix), 0.8);
  EXPECT_EQ(instance.plugin.get_normalized(threshold_ch1), threshold_before);
}

TEST(HostProcess, PresetParameterSelectsThePresetByIndex)
{
  struct Step
  {
    double value;
    int preset;  // whose values the parameters hold afterwards
    // False where the value is refused: the mix then keeps the 0.5 set just before, and no
    // parameter is reported back.
    bool loads;
  };
  // Expected switches per preset: middle/side, enable 1, side-chain.
  const double switches[3][3] = {{0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
  // 0, 1/3 and 2/3 select presets 0 to 2; the top of the range selects the last one, so hosts that step
  // by index / (count - 1) (0, 0.5, 1.0) reach all three too.
  const Step steps[] = {{1.0 / 3.0, 1, true}, {1.0, 2, true},         {0.0, 0, true},  {2.0 / 3.0, 2, true},
                        {0.5, 1, true},       {-0.5, 1, false},       {std::nan(""), 1, false}};

  Instance instance;
  // One instance goes through all steps, so their order matters. The refused values -0.5 and NaN
  // expect preset 1 only because the step before them, 0.5, loaded it.
  for(const Step& step : steps)
  {
    SCOPED_TRACE(step.value);
    // Every preset holds a mix of 0, so writing 0.5 first makes a load visible even when the same
    // preset is chosen twice in a row.
    instance.set_normalized(dry_wet_mix, 0.5);
    instance.set_normalized(preset_id, step.value);  // after the mix: a loaded preset's 0 must win
    instance.run(test_signal(2, 64), 64);
    EXPECT_EQ(instance.plugin.get_normalized(middle_side), switches[step.preset][0]);
    EXPECT_EQ(instance.plugin.get_normalized(enable_ch1), switches[step.preset][1]);
    EXPECT_EQ(instance.plugin.get_normalized(sidechain), switches[step.preset][2]);
    EXPECT_EQ(instance.plugin.get_normalized(dry_wet_mix), step.loads ? 0.0 : 0.5);
    // Hosts read the current program back as round(value * steps), JUCE as round(value * (count - 1)).
    EXPECT_EQ(instance.plugin.get_normalized(preset_id), step.preset / 2.0);

    // A loaded preset reports every parameter's new value back to the host with the block.
    ASSERT_EQ(instance.reported.getParameterCount(), step.loads ? count : 0);
    // Queue q must carry parameter id q, so the reports come in id order without gaps or repeats,
    // and the last point of each must match the value the plugin now holds.
    for(int32 q = 0; q < instance.reported.getParameterCount(); ++q)
    {
      IParamValueQueue* queue = instance.reported.getParameterData(q);
      int32 offset = -1;
      ParamValue value = -1;
      ASSERT_EQ(queue->getPoint(queue->getPointCount() - 1, offset, value), kResultOk);
      EXPECT_EQ(queue->getParameterId(), static_cast<ParamID>(q));
      EXPECT_EQ(value, instance.plugin.get_normalized(queue->getParameterId()));
    }
  }
}

TEST(HostProcess, LongBlocksAreProcessedInSlicesWithoutAllocating)
{
  constexpr int max_block = 64;
  // 3 * 64 + 17 = 209 samples: more than three times the agreed maximum, with a remainder that is
  // not a full slice.
  constexpr int frames = 3 * max_block + 17;
  const Channels signal = test_signal(4, 3 * frames);

  for(int precision : {32, 64})
  {
    SCOPED_TRACE(precision);
    Instance sliced(4, precision, max_block, true);
    Instance reference(4, precision, max_block, true);
    for(Instance* instance : {&sliced, &reference})
      instance->expand();
    sliced.run(test_signal(4, 64), 64);  // deliver the settings
    reference.run(test_signal(4, 64), 64);

    // The reference gets all 627 samples in blocks of at most 64, the other instance three blocks
    // of 209. These start at 0, 209 and 418, off the grid of 64, so the output must not depend on
    // where blocks begin.
    const Channels expected = reference.run(signal, max_block);
    Raw32 block(4, frames);
    Channels out = silence(2, frames);
    for(int pass = 0; pass < 3; ++pass)
    {
      const auto start = static_cast<size_t>(pass * frames);
      block.fill(signal, pass * frames);
      const double* inputs[] = {&signal[0][start], &signal[1][start], &signal[2][start], &signal[3][start]};
      double* outputs[] = {out[0].data(), out[1].data()};
      // Only the third pass is counted, so the first two may still do work that happens once. The
      // buffers are created before the loop for the same reason.
      if(pass == 2)
        AllocationCounter::start_this_thread();
      // 64-bit blocks go through the host library, which hands the arrays over as they are.
      ASSERT_EQ(precision == 32 ? sliced.plugin.process_data(block.data)
                                : sliced.plugin.process(inputs, outputs, frames),
                kResultOk);
      // Counting ends before the comparisons, so that nothing the test itself allocates is
      // included.
      AllocationCounter::stop();
      for(size_t c = 0; c < 2; ++c)
        for(int i = 0; i < frames; ++i)
        {
          const double want = expected[c][start + static_cast<size_t>(i)];
          const double got = precision == 32 ? block.output[c][static_cast<size_t>(i)] : out[c][static_cast<size_t>(i)];
          ASSERT_EQ(got, precision == 32 ? static_cast<float>(want) : want)
              << "pass " << pass << " channel " << c << " sample " << i;
        }
    }
    EXPECT_EQ(AllocationCounter::count(), 0);
  }
}

TEST(HostProcess, SteadyStateProcessingAllocatesNothing)
{
#if defined(_WIN32)
  GTEST_SKIP() << "the DLL links its own operator new, out of the counter's reach; the Linux module is counted";
#endif
  for(int precision : {32, 64})
  {
    Instance instance(4, precision);
    instance.expand();
    Channels in = test_signal(4, 256);
    Channels out = silence(2, 256);
    const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[] = {out[0].data(), out[1].data()};
    // This uncounted block delivers the settings. The counted blocks then carry a single bypass
    // change to 0.0, which leaves the processing as it is but includes the reading of parameter
    // queues in the count.
    instance.plugin.process(inputs, outputs, 256, &instance.changes);
    instance.changes.clear();
    instance.changes.add(bypass_id, 0, 0.0);
    AllocationCounter::start_this_thread();
    for(int block = 0; block < 8; ++block)
      instance.plugin.process(inputs, outputs, 256, &instance.changes);
    AllocationCounter::stop();
    EXPECT_EQ(AllocationCounter::count(), 0) << precision;

    // The counter does see the module's allocations: a new block size resizes its scratch arrays.
    instance.plugin.set_active(false);
    ProcessSetup setup{kRealtime, precision == 64 ? kSample64 : kSample32, 512, 44100.0};
    AllocationCounter::start_this_thread();
    // The call goes straight to the processor, so the host library's own setup work is not
    // counted. The count has to be above zero here and zero again after the next start, which
    // therefore begins from zero.
    instance.plugin.processor()->setupProcessing(setup);
    AllocationCounter::stop();
    EXPECT_GT(AllocationCounter::count(), 0);

    // The graph's buffers are rebuilt at setup, so even the first block after it allocates nothing.
    instance.plugin.set_active(true);
    AllocationCounter::start_this_thread();
    instance.plugin.process(inputs, outputs, 256, &instance.changes);
    AllocationCounter::stop();
    EXPECT_EQ(AllocationCounter::count(), 0) << precision;
  }
}

TEST(HostProcess, CallsWithoutSamplesOrBuffersOnlyApplyParameterChanges)
{
  Instance instance(2, 32, 64);
  struct Case
  {
    int32 samples;
    bool outputs;
    bool output_arrays;
    bool input_arrays;
  };
  const Case cases[] = {{0, true, true, true}, {64, false, false, true}, {64, true, false, true},
                        {64, true, true, false}};
  // The mix takes a new value in each case, 0.1, 0.3, 0.5 and 0.7, so a call that ignored its
  // changes would still show the value of the case before.
  double mix = 0.1;
  for(const Case& c : cases)
  {
    Raw32 block(2, 64);
    block.data.numSamples = c.samples;
    if(!c.outputs)
    {
      block.data.numOutputs = 0;
      block.data.outputs = nullptr;
    }
    if(!c.output_arrays)
      block.out_bus.channelBuffers32 = nullptr;
    if(!c.input_arrays)
      block.in_bus.channelBuffers32 = nullptr;
    instance.changes.add(dry_wet_mix, 0, mix);
    block.data.inputParameterChanges = &instance.changes;
    EXPECT_EQ(instance.plugin.process_data(block.data), kResultOk);
    instance.changes.clear();
    EXPECT_DOUBLE_EQ(instance.plugin.get_normalized(dry_wet_mix), mix);
    // Of the four cases only the last one has samples, an output bus and output arrays. RawBlock's
    // outputs hold 7.0 before the call, so a first sample other than 7.0 means that the module
    // wrote there.
    const bool written = c.samples > 0 && c.outputs && c.output_arrays;
    EXPECT_EQ(block.output[0][0] != 7.0f, written);
    if(written && !c.input_arrays)  // silence in, silence out
    {
      EXPECT_EQ(block.output[0][5], 0.0f);
    }
    mix += 0.2;
  }
}

TEST(HostProcess, InactiveOutputBusIsComputedButNotWritten)
{
  Instance instance(2, 32, 64);
  instance.plugin.component()->activateBus(kAudio, kOutput, 0, false);
  Raw32 block(2, 64);
  block.fill(test_signal(2, 64), 0);
  // The call must still succeed. The input carries signal, and each of the 64 samples per channel
  // has to keep the 7.0 it held before.
  EXPECT_EQ(instance.plugin.process_data(block.data), kResultOk);
  EXPECT_EQ(block.output[0], std::vector<float>(64, 7.0f));
  EXPECT_EQ(block.output[1], std::vector<float>(64, 7.0f));
}

// An output channel is flagged silent exactly when all of its samples are zero. The input's flags are not
// trusted: a channel marked silent that carries signal is read all the same.
TEST(HostProcess, SilenceFlagsMarkExactlySilentOutputs)
{
  struct Case
  {
    const char* what;
    bool left_silent;
    bool right_silent;
    bool bypass;
    // Bit 0 stands for the left channel and bit 1 for the right, so 0x2 marks only the right one
    // and 0x3 both.
    uint64 input_flags;
    uint64 expected;
  };
  const Case cases[] = {
    {"both silent", true, true, false, 0x3, 0x3},
    {"left silent", true, false, false, 0x1, 0x1},
    {"right silent, unflagged", false, true, false, 0, 0x2},
    {"signal marked silent", false, false, false, 0x3, 0},
    {"bypassed, left silent", true, false, true, 0x1, 0x1},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Instance instance(2, 32, 64);
    instance.set_normalized(bypass_id, c.bypass ? 1 : 0);
    // A block of silence delivers the bypass setting, since the raw blocks below carry no
    // parameter changes. The reference gets the same block, so both have the same history when the
    // signal starts.
    instance.run(silence(2, 64), 64);
    Channels signal = test_signal(2, 128);
    if(c.left_silent)
      signal[0].assign(signal[0].size(), 0.0);
    if(c.right_silent)
      signal[1].assign(signal[1].size(), 0.0);
    Instance reference(2, 32, 64);
    reference.set_normalized(bypass_id, c.bypass ? 1 : 0);
    reference.run(silence(2, 64), 64);
    const Channels expected = reference.run(signal, 64);
    // The same instance takes both halves of the signal in turn, so the flags are also checked on
    // a block that follows signal, and the second half is compared from sample 64 on.
    for(int start : {0, 64})
    {
      Raw32 block(2, 64);
      block.fill(signal, start);
      block.in_bus.silenceFlags = c.input_flags;
      block.out_bus.silenceFlags = 0x3;  // stale flags from the host are not kept
      ASSERT_EQ(instance.plugin.process_data(block.data), kResultOk);
      EXPECT_EQ(block.out_bus.silenceFlags, c.expected);
      for(size_t channel = 0; channel < 2; ++channel)
        for(size_t i = 0; i < 64; ++i)
          EXPECT_EQ(block.output[channel][i], static_cast<float>(expected[channel][static_cast<size_t>(start) + i]));
    }
  }
}

TEST(HostProcess, HostValuesOutsideTheRangeNeverThrowIntoTheHost)
{
  Instance instance;
  instance.set_normalized(dry_wet_mix, -1.0);
  instance.set_normalized(quality_ch1, -5.0);
  // NaN fails every comparison, so a clamp such as std::clamp hands it back unchanged. What is
  // checked for it is the audio: each output sample has to be finite. The other three values must
  // read back as the nearest end of the range, -5 as 0 and 7 as 1.
  instance.set_normalized(ratio_ch1, std::nan(""));
  instance.set_normalized(attack_ch2, 7.0);
  const Channels in = test_signal(2, 512);
  const Channels out = instance.run(in, 256);
  EXPECT_EQ(instance.plugin.get_normalized(dry_wet_mix), 0.0);
  EXPECT_EQ(instance.plugin.get_normalized(quality_ch1), 0.0);
  EXPECT_EQ(instance.plugin.get_normalized(attack_ch2), 1.0);
  for(const auto& channel : out)
    for(double x : channel)
      ASSERT_TRUE(std::isfinite(x));
}

TEST(HostProcess, OfflineRendersAreRepeatable)
{
  const Channels in = test_signal(2, 8192);
  Channels first;
  for(int run = 0; run < 2; ++run)
  {
    // Each run starts from a fresh instance, so no filter state carries over, and offline blocks
    // wait for their gain tables, so thread timing cannot change the result. That is what makes
    // exact equality a fair demand.
    Instance instance(2, 64, 512, true);
    instance.expand();
    instance.set_plain(ratio_ch1, 4);
    instance.set_plain(softness_ch2, -1);
    const Channels out = instance.run(in, 512);
    if(run == 0)
      first = out;
    else
      EXPECT_EQ(out, first);
  }
}
