// The whole expander against a plain per-sample model of its formulas, in every topology.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DravelinTestAccess.h"
#include "DravelinTestSupport.h"

using namespace DravelinParams;

namespace
{
  // Recomputes the expander sample by sample in plain double arithmetic and holds the plug-in's
  // block processing to that result. The same section settings feed both sides: configure writes
  // them into the plug-in, and reference derives its own factors and curves from them. For each
  // sample the model picks the detection signal, averages its square, looks up a gain, smooths it,
  // applies it and blends in the input. configure has to finish before the first block, because
  // the model assumes filled tables and zero histories. The last test compares two ways of
  // receiving the output instead of using the model.
  struct Section
  {
    // Times in milliseconds, threshold and makeup in dB, softness as a base-10 exponent. configure
    // lists the fields again in this order as parameter offsets.
    double rms_ms, attack_ms, release_ms, threshold_db, ratio, softness_log, color, quality, makeup_db;
  };

  // The sections differ in every field, so a setting routed to the wrong section changes the
  // result.
  const Section sections[2] = {
    {5, 2, 20, -20, 4, -1, 0.2, 0.05, 3},
    {8, 3, 30, -25, 3, -1.5, -0.1, 0.1, 6},
  };
  constexpr double mix = 0.7;
  constexpr double fs = 44100;
  constexpr double table_size = 131072;
  // Entries per unit of normalized power: 131072 entries at 1/1024 apart cover powers up to just
  // below 128 times the threshold.
  constexpr double table_precision = 1024;

  struct Topology
  {
    // The connected flags matter only with the side-chain on. Initializers here are positional, so
    // the field order is part of each use.
    bool middle_side, linked, enable1, enable2;
    bool sidechain, left_connected, right_connected;
  };

  /// The expander curve of one section as its lookup table returns it (the grid point at or
  /// below the normalized power, the last entry beyond the table).
  struct Curve
  {
    double inverse_threshold, ratio, softness, color, quality;

    explicit Curve(const Section& s)
      : inverse_threshold(1 / std::pow(10.0, s.threshold_db / 10))
      , ratio(s.ratio)
      , softness(std::pow(10.0, s.softness_log))
      , color(s.color)
      , quality(s.quality)
    {
    }

    // Gain for a power u relative to the threshold. With ratio 4, negligible softness and no
    // color, u = 0.1 gives y = 10 and knee = 10, so b = 10^(3 * 20 / -40) = 10^-1.5. That is 30 dB
    // of attenuation, and a signal 10 dB below the threshold ends 40 dB below it.
    double exact(double u) const
    {
      // The logarithm of 0 is infinite, so silence gets its gain of 0 directly.
      if(u == 0)
        return 0;
      // Decibels below the threshold: positive under it, negative over it.
      const double y = std::log10(u) * -10;
      const double y2 = y * y;
      // Approaches |y| away from the threshold. Above it knee + y tends to 0 and the gain to 1;
      // softness rounds the corner between the two branches.
      const double knee = std::sqrt(softness + y2);
      const double b = std::pow(10.0, (ratio - 1) * ((knee + y) / -40));
      // A bell centred on the threshold: color is added in full at y = 0, and a larger quality
      // makes the bell narrower.
      return b + color * std::exp(-(quality * y2));
    }

    double operator()(double power) const
    {
      // With a -20 dB threshold, power 0.00501 is 0.501 normalized and v is about 513.02, so entry
      // 513 is used and the curve is evaluated at 513/1024. A power of 2 gives 204800, past the
      // table, and takes entry 131071.
      const double v = table_precision * (power * inverse_threshold);
      const double t = std::trunc(v);
      // Written as a test for being inside the range, so NaN, which fails both comparisons, also
      // lands on the last entry.
      const double entry = (t >= 0 && t <= table_size - 1) ? t : table_size - 1;
      return exact(entry / table_precision);
    }
  };

  double smooth(double previous, double input, double attack, double release)
  {
    // A falling gain uses the release factor, a rising or steady one the attack factor. The closer
    // k is to 1, the slower the gain moves.
    const double k = previous > input ? release : attack;
    return (1 - k) * input + k * previous;
  }

  StereoOutput reference(const TestSignals& in, const Topology& t)
  {
    const double half = std::sqrt(0.5);
    const Curve curve1(sections[0]), curve2(sections[1]);
    double memory[2], attack[2], release[2], makeup[2];
    for(int s = 0; s < 2; ++s)
    {
      // For 5 ms this is exp(-1 / 220.5), about 0.99548.
      memory[s] = std::exp(-1 / (sections[s].rms_ms / 1000 * fs));
      attack[s] = std::exp(-1 / (sections[s].attack_ms / 1000 * fs));
      release[s] = std::exp(-1 / (sections[s].release_ms / 1000 * fs));
      makeup[s] = std::pow(10.0, sections[s].makeup_db / 20);
    }
    const double makeup2 = t.linked ? makeup[0] : makeup[1];

    StereoOutput out;
    // Histories begin at zero, which is the state configure leaves in the plug-in by its final
    // reset.
    double power1 = 0, power2 = 0, gain1 = 0, gain2 = 0;
    for(size_t i = 0; i < static_cast<size_t>(in.frames()); ++i)
    {
      const double left = in.channels[0][i], right = in.channels[1][i];
      // The fallback is decided per channel: with only the left side-chain connected, the right
      // detector listens to the main input.
      const double detect_left = t.sidechain && t.left_connected ? in.channels[2][i] : left;
      const double detect_right = t.sidechain && t.right_connected ? in.channels[3][i] : right;

      // Section 1 and 2 signals: left/right or middle/side.
      const double a = t.middle_side ? (left + right) * half : left;
      const double b = t.middle_side ? (left - right) * half : right;
      const double detect_a = t.middle_side ? (detect_left + detect_right) * half : detect_left;
      const double detect_b = t.middle_side ? (detect_left - detect_right) * half : detect_right;

      power1 = ((1 - memory[0]) * detect_a) * detect_a + memory[0] * power1;
      power2 = ((1 - memory[1]) * detect_b) * detect_b + memory[1] * power2;
      // Linked, the summed power of both sections goes through section 1's curve and times, and
      // the resulting gain drives both sections. gain2 is then never read.
      gain1 = smooth(gain1, curve1(t.linked ? power1 + power2 : power1), attack[0], release[0]);
      if(!t.linked)
        gain2 = smooth(gain2, curve2(power2), attack[1], release[1]);

      // A disabled section skips its makeup as well as its gain. Detection above runs regardless,
      // so a linked section 2 still follows gain1 when section 1 is off.
      const double processed_a = t.enable1 ? (gain1 * a) * makeup[0] : a;
      const double processed_b = t.enable2 ? ((t.linked ? gain1 : gain2) * b) * makeup2 : b;
      const double wet_left = t.middle_side ? (processed_a + processed_b) * half : processed_a;
      const double wet_right = t.middle_side ? (processed_a - processed_b) * half : processed_b;
      out[0].push_back(wet_left * mix + left * (1 - mix));
      out[1].push_back(wet_right * mix + right * (1 - mix));
    }
    return out;
  }

  void configure(Dravelin& plug, const Topology& t)
  {
    set_value(plug, middle_side, t.middle_side);
    set_value(plug, link_channels, t.linked);
    set_value(plug, enable_ch1, t.enable1);
    set_value(plug, enable_ch2, t.enable2);
    for(int s = 0; s < 2; ++s)
    {
      const Section& v = sections[s];
      const double values[section_size] = {v.rms_ms, v.attack_ms, v.release_ms, v.threshold_db, v.ratio,
                                           v.softness_log, v.color, v.quality, v.makeup_db};
      for(int setting = 0; setting < section_size; ++setting)
        set_value(plug, section_first[s] + setting, values[setting]);
    }
    set_value(plug, sidechain, t.sidechain);
    set_value(plug, dry_wet_mix, mix);
    plug.set_in_channel_connected(2, t.left_connected);
    plug.set_in_channel_connected(3, t.right_connected);
    // Until the tables are refilled the curves are evaluated directly, which would not match the
    // model's steps of 1/1024.
    plug.wait_for_gain_tables();
    plug.reset();
  }
}

TEST(DravelinReference, EveryTopologyMatchesThePlainModel)
{
  const TestSignals signals(2064);
  struct Detection { bool sidechain, left_connected, right_connected; const char* what; };
  const Detection detections[] = {
    {false, true, true, "side-chain off"},
    {true, true, true, "side-chain on"},
    {true, true, false, "side-chain on, only its left channel connected"},
    {true, false, false, "side-chain on, not connected"},
  };
  // Each bit is one switch: 5, for example, is middle/side with only section 1 enabled.
  for(int switches = 0; switches < 16; ++switches)
  {
    for(const Detection& detection : detections)
    {
      const Topology t{(switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0, (switches & 8) != 0,
                       detection.sidechain, detection.left_connected, detection.right_connected};
      SCOPED_TRACE(testing::Message() << "middle/side " << t.middle_side << ", link " << t.linked << ", enable "
                                      << t.enable1 << t.enable2 << ", " << detection.what);
      Dravelin plug;
      configure(plug, t);
      ASSERT_FALSE(DravelinTestAccess::curve(plug, 0).is_recomputing());
      ASSERT_FALSE(DravelinTestAccess::curve(plug, 1).is_recomputing());

      // The uneven sizes add up to the 2064 frames and include a single-sample block, so histories
      // must carry over block boundaries correctly.
      const StereoOutput actual = run_blocks(plug, signals, {512, 1, 300, 700, 64, 487});
      const StereoOutput expected = reference(signals, t);
      double largest_error = 0, largest_change = 0;
      for(int c = 0; c < 2; ++c)
      {
        for(size_t i = 0; i < expected[c].size(); ++i)
        {
          largest_error = std::max(largest_error, std::fabs(actual[c][i] - expected[c][i]));
          largest_change = std::max(largest_change, std::fabs(actual[c][i] - signals.channels[c][i]));
        }
      }
      EXPECT_LE(largest_error, 1e-12);
      // The model must have something to check: enabled sections change the signal a lot.
      if(t.enable1 || t.enable2)
        EXPECT_GT(largest_change, 0.1);
      else
        EXPECT_LE(largest_change, 1e-15);
    }
  }
}

TEST(DravelinReference, SilentSideChainFadesTheLoudMainSignalOut)
{
  Dravelin plug;
  // Left/right, unlinked, both sections enabled, side-chain on with both its channels connected.
  configure(plug, {false, false, true, true, true, true, true});
  TestSignals signals(44100);
  std::fill(signals.channels[2].begin(), signals.channels[2].end(), 0.0);
  std::fill(signals.channels[3].begin(), signals.channels[3].end(), 0.0);
  const StereoOutput out = run_blocks(plug, signals, {512});
  // Wet share gone: what is left is the dry share of the input.
  for(int c = 0; c < 2; ++c)
  {
    for(size_t i = 40000; i < out[c].size(); ++i)
      EXPECT_NEAR(out[c][i], signals.channels[c][i] * (1 - mix), 1e-12) << "channel " << c << " sample " << i;
  }
}

// A caller that only reads the outputs gets the mixer's own arrays: the same bits as the written block,
// with the caller's arrays left alone.
TEST(DravelinReference, LentOutputsHoldTheWrittenBlockBitForBit)
{
  const TestSignals signals(2064);
  const std::vector<int> blocks = {512, 1, 300, 700, 64, 487};
  for(int switches = 0; switches < 16; ++switches)
  {
    SCOPED_TRACE(testing::Message() << "switches " << switches);
    const Topology t{(switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0, (switches & 8) != 0,
                     true, true, true};
    // Two instances, because processing the signal twice in one would start the second pass from
    // used histories.
    Dravelin written, lending;
    configure(written, t);
    configure(lending, t);
    const StereoOutput expected = run_blocks(written, signals, blocks);

    // 700 is the largest block, and -7 is a marker that shows any write into the caller's arrays.
    std::vector<double> untouched[2] = {std::vector<double>(700, -7.0), std::vector<double>(700, -7.0)};
    StereoOutput lent = {std::vector<double>(expected[0].size()), std::vector<double>(expected[1].size())};
    for_each_block(signals, blocks, [&](const double* const* inputs, int start, int frames) {
      double* outputs[2] = {untouched[0].data(), untouched[1].data()};
      const double* const* results = lending.process_block_lending(inputs, outputs, frames);
      // The results belong to the instance, so they are copied out before the next block is
      // processed.
      for(int c = 0; c < 2; ++c)
        std::copy_n(results[c], frames, lent[c].data() + start);
    });
    for(int c = 0; c < 2; ++c)
    {
      // Compares bytes because == would accept 0.0 and -0.0 as equal.
      EXPECT_EQ(0, std::memcmp(lent[c].data(), expected[c].data(), expected[c].size() * sizeof(double)));
      EXPECT_EQ(std::vector<double>(700, -7.0), untouched[c]);
    }
  }
}
