// reset: new rates and factors, and the dynamics histories cleared on every reset.

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <gtest/gtest.h>

#include "core/Math.h"
#include "DravelinTestAccess.h"
#include "DravelinTestSupport.h"

using namespace DravelinParams;
using Access = DravelinTestAccess;

namespace
{
  /// The caller's floating-point control register: MXCSR, or FPCR on aarch64.
  uint64_t floating_point_mode()
  {
#if defined(__SSE__)
    return _mm_getcsr();
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    // volatile keeps the compiler from reusing an earlier reading, which matters when the register
    // is read before and after processing.
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#else
    // On other targets both readings are 0, so comparing them says nothing about the mode.
    return 0;
#endif
  }

  // Gives the two sections different values throughout, so that mixing them up changes a result.
  // The mix is 1, which puts the expander alone on the output, and the final wait leaves the gain
  // tables complete for the first block.
  void expander_settings(Dravelin& plug)
  {
    const double values[count] = {0, 0, 1, 1, 5, 2, 20, -20, 4, -1, 0.2, 0.05, 3,
                                  8, 3, 30, -25, 3, -1.5, -0.1, 0.1, 6, 0, 1};
    for(int i = 0; i < count; ++i)
      set_value(plug, i, values[i]);
    plug.wait_for_gain_tables();
  }
}

TEST(DravelinReset, NewRateReachesEveryFilterAndTheFactors)
{
  Dravelin plug;
  for(const Sonel::BaseFilter* filter : Access::filters(plug))
  {
    EXPECT_EQ(filter->get_input_sampling_rate(), 44100);
    EXPECT_EQ(filter->get_output_sampling_rate(), 44100);
  }
  expander_settings(plug);

  plug.set_sample_rate(48000.9);  // truncated to 48000
  plug.reset();
  for(const Sonel::BaseFilter* filter : Access::filters(plug))
  {
    EXPECT_EQ(filter->get_input_sampling_rate(), 48000);
    EXPECT_EQ(filter->get_output_sampling_rate(), 48000);
  }
  const double times[2][3] = {{5, 2, 20}, {8, 3, 30}};  // RMS, attack, release
  for(int s = 0; s < 2; ++s)
  {
    // The factors must follow the new rate although no parameter changed. For the first RMS time
    // this is exp(-1000 / (5 * 48000)), about 0.99584.
    EXPECT_EQ(Access::power(plug, s).get_memory(), Sonel::Math::exp(-1000 / (times[s][0] * 48000)));
    EXPECT_EQ(Access::smoother(plug, s).get_attack(), Sonel::Math::exp(-1000 / (times[s][1] * 48000)));
    EXPECT_EQ(Access::smoother(plug, s).get_release(), Sonel::Math::exp(-1000 / (times[s][2] * 48000)));
  }

  // RMS 0 stays an exact 0 through the reset path too.
  set_value(plug, rms_ch1, 0);
  plug.set_sample_rate(96000);
  plug.reset();
  EXPECT_EQ(Access::power(plug, 0).get_memory(), 0.0);
}

// Sets two parameters without delivering them, so the filters still hold the old factors. A reset
// that recomputed everything would pick up the 50 ms values and change the snapshot.
TEST(DravelinReset, SameRateKeepsEveryFactor)
{
  Dravelin plug;
  expander_settings(plug);
  const auto before = Access::snapshot(plug);
  plug.get_param(rms_ch1)->set(50);  // not delivered: a same-rate reset must not pick it up
  plug.get_param(attack_ch2)->set(50);
  plug.reset();
  EXPECT_EQ(Access::snapshot(plug), before);
}

TEST(DravelinReset, EveryResetStartsTheDynamicsAgainFromZero)
{
  const TestSignals first(3000), second(3000, 31000);  // a second, different signal
  // The first rate equals the initial one and the second differs, so resets with and without a
  // rate change are both covered.
  for(const double new_rate : {44100.0, 48000.0})
  {
    SCOPED_TRACE(new_rate);
    for(const bool linked : {false, true})
    {
      Dravelin used;
      expander_settings(used);
      set_value(used, link_channels, linked);
      // Leaves non-zero histories in the dynamics filters. The fresh instance below skips this
      // run, so any remainder after the reset makes the two outputs differ.
      run_blocks(used, first, {512});
      used.set_sample_rate(new_rate);
      used.reset();

      Dravelin fresh;
      expander_settings(fresh);
      set_value(fresh, link_channels, linked);
      fresh.set_sample_rate(new_rate);
      fresh.reset();

      EXPECT_EQ(run_blocks(used, second, {256}), run_blocks(fresh, second, {256}));
    }
  }
}

TEST(DravelinReset, ZeroFramesComputeNothing)
{
  Dravelin plug;
  expander_settings(plug);
  const TestSignals signals(1024);
  const StereoOutput reference = run_blocks(plug, signals, {1024});
  // Returns to the zero start that the reference had, so the last run can be compared with it
  // exactly.
  plug.reset();
  const double* inputs[4] = {signals.channels[0].data(), signals.channels[1].data(), signals.channels[2].data(),
                             signals.channels[3].data()};
  // Sentinels: a single written sample would replace the 7.
  double untouched[2] = {7, 7};
  double* outputs[2] = {&untouched[0], &untouched[1]};
  for(const int frames : {0, -1})  // a negative count from a faulty host counts as empty
  {
    plug.process_block(inputs, outputs, frames);
    EXPECT_EQ(untouched[0], 7) << frames;
    EXPECT_EQ(untouched[1], 7) << frames;
  }
  EXPECT_EQ(run_blocks(plug, signals, {1024}), reference);  // the empty blocks left no trace
}

TEST(DravelinOffline, BlocksWaitForTheTablesSoRendersRepeat)
{
  const TestSignals signals(512);
  StereoOutput renders[2];
  // The offline instance gets no explicit wait, so process_block itself has to hold until the
  // refill is done. The other instance waits here, and both renders must then be identical.
  for(const bool offline : {true, false})
  {
    Dravelin plug;
    expander_settings(plug);
    plug.set_offline(offline);
    set_value(plug, ratio_ch1, 7);  // starts a refill
    set_value(plug, softness_ch2, -3);
    if(!offline)
      plug.wait_for_gain_tables();
    renders[offline ? 0 : 1] = run_blocks(plug, signals, {512});
  }
  EXPECT_EQ(renders[0], renders[1]);
}

TEST(DravelinDenormals, DecayIntoSilenceEndsAtZeroAndTheCallersModeStays)
{
  Dravelin plug;
  expander_settings(plug);
  const TestSignals loud(4410);
  // Fills the histories so that there is something to decay.
  run_blocks(plug, loud, {441});

  // 10 ms decays reach the subnormal range after about 7 s of silence.
  const int block = 4410;
  const std::vector<double> silence(block, 0.0);
  const double* inputs[4] = {silence.data(), silence.data(), silence.data(), silence.data()};
  std::vector<double> left(block), right(block);
  double* outputs[2] = {left.data(), right.data()};
  const uint64_t caller_mode = floating_point_mode();
  // 100 blocks of 4410 samples at 44100 Hz.
  for(int b = 0; b < 100; ++b)  // 10 s
  {
    plug.process_block(inputs, outputs, block);
    for(const auto* filter : Access::dynamics(plug))
    {
      const double last = filter->get_output_array(0)[block - 1];
      // isnormal is false for zero as well as for subnormal numbers, so zero is allowed
      // separately.
      EXPECT_TRUE(last == 0 || std::isnormal(last)) << "block " << b << ": " << last;
    }
  }
  // Any floating-point mode that process_block sets for its own work must be restored before it
  // returns.
  EXPECT_EQ(floating_point_mode(), caller_mode);
}

TEST(DravelinReset, UnusableRateFromAHostKeepsTheGraphRunning)
{
  const TestSignals signals(1024);
  // Zero, negative, not a number, beyond the range of a 32-bit integer, and a rate that truncates
  // to zero. In each case the graph stays at 44100.
  for(const double rate : {0.0, -48000.0, std::nan(""), 1e12, 0.5})
  {
    SCOPED_TRACE(rate);
    Dravelin plug;
    expander_settings(plug);
    plug.set_sample_rate(rate);
    plug.reset();
    for(const Sonel::BaseFilter* filter : Access::filters(plug))
      EXPECT_EQ(filter->get_output_sampling_rate(), 44100);
    set_value(plug, attack_ch1, 2);  // the parameter path keeps to the graph's rate too
    // 2 ms at 44100 Hz is 88.2 samples, so the expected factor is exp(-1/88.2).
    EXPECT_EQ(Access::smoother(plug, 0).get_attack(), Sonel::Math::exp(-1 / (2 * 0.001 * 44100)));
    const StereoOutput out = run_blocks(plug, signals, {512});
    for(const auto& channel : out)
    {
      for(double sample : channel)
        ASSERT_TRUE(std::isfinite(sample));
    }
  }
}
