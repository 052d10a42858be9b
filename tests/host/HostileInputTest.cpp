// Bad samples through the module, in both precisions: the output stays finite where the main signal is, and
// returns to what a twin instance fed clean audio gives once they end. Offline, so that both instances
// read their gain tables at the same blocks.

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "HostTestSupport.h"

using namespace HostTest;

TEST(HostHostileInput, BadSamplesLeaveNoTraceInEitherPrecision)
{
  struct Case
  {
    const char* what;
    int precision;
    int channel;  // 0, 1 main; 2, 3 side-chain
    double value;
    int also = -1;  // a second channel with the same samples
    bool middle_side = false;
    double mix = 1;
    double also_sign = 1;  // the second channel's samples are the first's times this
  };
  const Case cases[] = {
    {"FLT_MAX on the side-chain, 32-bit", 32, 2, FLT_MAX},
    {"FLT_MAX on the main input, 32-bit", 32, 1, -FLT_MAX},
    {"NaN on the side-chain, 32-bit", 32, 3, std::numeric_limits<double>::quiet_NaN()},
    {"+Inf on the side-chain, 64-bit", 64, 2, std::numeric_limits<double>::infinity()},
    {"1e155 on the side-chain, 64-bit", 64, 3, 1e155},
    {"1e155 on the main input, 64-bit", 64, 0, 1e155},
    // Sums and products beyond the largest double saturate: finite input, finite output, at every mix.
    {"1.2e308 on both main channels, middle/side, wet", 64, 0, 1.2e308, 1, true, 1},
    {"1.2e308 on both main channels, middle/side, dry", 64, 0, 1.2e308, 1, true, 0},
    {"-1.2e308 on both main channels, middle/side, half", 64, 0, -1.2e308, 1, true, 0.5},
    {"DBL_MAX against -DBL_MAX, middle/side", 64, 0, DBL_MAX, 1, true, 0.25, -1},
    {"1.7e308 on the main input, side-chain, makeup", 64, 1, 1.7e308, 2, false, 1},
    {"FLT_MAX on both main channels, middle/side, 32-bit", 32, 0, FLT_MAX, 1, true, 1},
    // An infinity among 32-bit samples: the gain stages saturate as for 64-bit blocks (the side stays finite).
    {"+Inf on the main input, middle/side, 32-bit", 32, 0, std::numeric_limits<double>::infinity(), -1, true, 1},
  };
  constexpr int block = 512;
  constexpr int frames = 345 * block;  // about 4 s
  constexpr int bad_from = 20000;
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const Channels clean = test_signal(4, frames, 0.8);
    Channels abused = clean;
    for(int i : {0, 3, 400, 900})
    {
      abused[static_cast<size_t>(c.channel)][static_cast<size_t>(bad_from + i)] = c.value;
      if(c.also >= 0)
        abused[static_cast<size_t>(c.also)][static_cast<size_t>(bad_from + i)] = c.also_sign * c.value;
    }

    Channels outputs[2];
    for(int twin = 0; twin < 2; ++twin)
    {
      Instance instance(4, c.precision, block, true);
      instance.expand();
      instance.set_plain(DravelinParams::sidechain, c.channel >= 2 || c.also >= 2 ? 1 : 0);
      instance.set_plain(DravelinParams::middle_side, c.middle_side ? 1 : 0);
      instance.set_plain(DravelinParams::dry_wet_mix, c.mix);
      instance.set_plain(DravelinParams::makeup_ch1, 40);
      instance.set_plain(DravelinParams::makeup_ch2, 40);
      const Channels& in = twin == 0 ? abused : clean;
      Channels out = silence(2, frames);
      for(int start = 0; start < frames; start += block)
      {
        // A curve change while the bad samples pass, and one after.
        if(start == bad_from - bad_from % block || start == bad_from + 8 * block)
          instance.set_plain(DravelinParams::ratio_ch1, start == bad_from - bad_from % block ? 6 : 3);
        const Channels slice_in = [&] {
          Channels s(4);
          for(size_t ch = 0; ch < 4; ++ch)
            s[ch].assign(in[ch].begin() + start, in[ch].begin() + start + block);
          return s;
        }();
        const Channels slice_out = instance.run(slice_in, block);
        for(size_t ch = 0; ch < 2; ++ch)
          std::copy(slice_out[ch].begin(), slice_out[ch].end(), out[ch].begin() + start);
      }
      outputs[twin] = out;
    }

    int non_finite = 0;
    double largest_error = 0;
    for(size_t ch = 0; ch < 2; ++ch)
    {
      for(size_t i = 0; i < static_cast<size_t>(frames); ++i)
      {
        const bool carried = c.channel < 2 && !std::isfinite(abused[ch][i]);
        if(!std::isfinite(outputs[0][ch][i]) && !carried)
          ++non_finite;
        if(i >= 3 * 44100)
          largest_error = std::max(largest_error, std::fabs(outputs[0][ch][i] - outputs[1][ch][i]));
      }
    }
    EXPECT_EQ(non_finite, 0);
    // 32-bit output: the float rounding of the twin's samples.
    EXPECT_LE(largest_error, c.precision == 32 ? 1e-6 : 1e-9);
  }
}
