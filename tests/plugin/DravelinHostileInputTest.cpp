// Samples without an ordinary power, on the main input or on the side-chain, never poison an instance: once
// they end, the output returns to what a twin fed clean audio gives.

#include <cfloat>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"

using namespace DravelinParams;

namespace
{
  constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();

  enum class CurveChange { none, during, after };

  struct Abuse
  {
    const char* what;
    double value;
    int channel;  // 0, 1 main; 2, 3 side-chain
    CurveChange change;
    double mix;
  };

  // Detection from the side-chain for its abuses and from the main input for the others.
  void configure(Dravelin& plug, double mix, bool from_sidechain)
  {
    plug.set_in_channel_connected(2, true);
    plug.set_in_channel_connected(3, true);
    set_value(plug, sidechain, from_sidechain);
    set_value(plug, threshold_ch1, -20);
    set_value(plug, threshold_ch2, -25);
    set_value(plug, ratio_ch1, 4);
    set_value(plug, ratio_ch2, 3);
    set_value(plug, color_ch2, 0.3);
    set_value(plug, dry_wet_mix, mix);
    plug.wait_for_gain_tables();
  }
}

TEST(DravelinHostileInput, BadSamplesLeaveNoTraceOnceTheyEnd)
{
  const Abuse abuses[] = {
    {"NaN on the side-chain", nan_value, 2, CurveChange::none, 0.7},
    {"NaN on the side-chain, curve changed during", nan_value, 3, CurveChange::during, 0.7},
    {"NaN on the side-chain, curve changed after, dry only", nan_value, 2, CurveChange::after, 0.0},
    {"+Inf on the side-chain", inf, 3, CurveChange::none, 0.7},
    {"-Inf on the side-chain, curve changed during", -inf, 2, CurveChange::during, 1.0},
    {"1e155 on the side-chain, curve changed after", 1e155, 2, CurveChange::after, 0.7},
    {"FLT_MAX on the side-chain, curve changed during", FLT_MAX, 3, CurveChange::during, 0.7},
    {"NaN on the main input", nan_value, 0, CurveChange::none, 0.7},
    {"NaN on the main input, curve changed during, dry only", nan_value, 1, CurveChange::during, 0.0},
    {"+Inf on the main input, curve changed after", inf, 0, CurveChange::after, 0.7},
    {"-Inf on the main input", -inf, 1, CurveChange::none, 1.0},
    {"1e155 on the main input, curve changed during", -1e155, 0, CurveChange::during, 0.7},
    {"FLT_MAX on the main input, curve changed after", -FLT_MAX, 1, CurveChange::after, 0.7},
  };
  constexpr int fs = 44100;
  constexpr int frames = 4 * fs;
  constexpr int bad_from = fs / 2;           // a few bad samples in each of the three blocks from here
  constexpr int settled_from = 3 * fs;       // FLT_MAX squared takes a while to decay from 1e77
  const TestSignals clean(frames);
  for(const Abuse& abuse : abuses)
  {
    SCOPED_TRACE(abuse.what);
    TestSignals abused = clean;
    for(int i : {0, 1, 2, 100, 511, 700, 1300})
      abused.channels[static_cast<size_t>(abuse.channel)][static_cast<size_t>(bad_from + i)] = abuse.value;
    const bool on_main = abuse.channel < 2;
    const int change_at = abuse.change == CurveChange::during ? bad_from : bad_from + fs / 4;

    Dravelin plug, twin;
    configure(plug, abuse.mix, !on_main);
    configure(twin, abuse.mix, !on_main);
    StereoOutput out, expected;
    for(auto& channel : out)
      channel.resize(frames);
    for(auto& channel : expected)
      channel.resize(frames);
    for(int start = 0; start < frames; start += 512)
    {
      const int n = std::min(512, frames - start);
      const bool change = abuse.change != CurveChange::none && start <= change_at && change_at < start + n;
      for(auto [p, from, to] : {std::tuple{&plug, static_cast<const TestSignals*>(&abused), &out}, std::tuple{&twin, &clean, &expected}})
      {
        if(change)
        {
          // Both sections: the next block evaluates the curves directly while the tables refill.
          set_value(*p, ratio_ch1, 3);
          set_value(*p, softness_ch2, -1);
        }
        const double* inputs[4];
        for(size_t c = 0; c < 4; ++c)
          inputs[c] = from->channels[c].data() + start;
        double* outputs[2] = {(*to)[0].data() + start, (*to)[1].data() + start};
        p->process_block(inputs, outputs, n);
      }
      if(change)
      {
        plug.wait_for_gain_tables();
        twin.wait_for_gain_tables();
      }
    }

    int non_finite = 0;
    double largest_error = 0;
    for(size_t c = 0; c < 2; ++c)
    {
      for(size_t i = 0; i < static_cast<size_t>(frames); ++i)
      {
        const bool carried = on_main && !std::isfinite(abused.channels[c][i]);
        if(!std::isfinite(out[c][i]) && !carried)
          ++non_finite;
        if(i >= settled_from)
          largest_error = std::max(largest_error, std::fabs(out[c][i] - expected[c][i]));
      }
    }
    // The main signal may pass its own NaN or infinity through, and nothing else.
    EXPECT_EQ(non_finite, 0);
    EXPECT_LE(largest_error, 1e-9);
    // The abuse did reach the detection: the instance differed from its twin for a while (only the dry
    // input is heard at a mix of 0).
    if(abuse.mix == 0)
      continue;
    double early_difference = 0;
    for(size_t c = 0; c < 2; ++c)
    {
      for(size_t i = bad_from + 1400; i < bad_from + 4000; ++i)
        early_difference = std::max(early_difference, std::fabs(out[c][i] - expected[c][i]));
    }
    EXPECT_GT(early_difference, 0.0);
  }
}
