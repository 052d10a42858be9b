/*
 * Checks the filters that compute each output sample from input samples at the same position:
 * volume, sum and difference, sum, gain and dry/wet mix. A FilterHarness feeds one signal per
 * input port and returns one per output port, either in one run or in given block sizes.
 * Parameters are set on the filter before the harness runs it. Refused parameters must throw and
 * leave the old value in place.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "FilterHarness.h"
#include "filters/ApplyGainFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/SumFilter.h"
#include "filters/VolumeFilter.h"

using namespace Sonel;
using Sonel::Testing::FilterHarness;
using Sonel::Testing::Signals;
using Sonel::Testing::message_of;

namespace
{
  // The last frame is equal in both channels, which gives the middle/side test a frame whose
  // difference is zero.
  const Signals stereo{{1.0, -2.0, 0.25, 3.0}, {0.5, 4.0, -1.5, 3.0}};
}

TEST(VolumeFilter, ScalesEveryChannelByItsLinearVolume)
{
  struct Case
  {
    const char* name;
    std::function<void(VolumeFilter<double>&)> set;
    double factor;
  };
  // Decibels turn into a factor as 10^(dB / 20), so 20 dB gives 10 and -6.0206 dB gives 0.5. A
  // linear volume may be negative, which flips the sign of the samples.
  const Case cases[] = {
    {"default", [](auto&) {}, 1.0},
    {"0 dB", [](auto& f) { f.set_volume_db(0); }, 1.0},
    {"20 dB", [](auto& f) { f.set_volume_db(20); }, 10.0},
    {"-6.0206 dB", [](auto& f) { f.set_volume_db(-6.020599913279624); }, 0.5},
    {"negative linear", [](auto& f) { f.set_volume(-0.5); }, -0.5},
    {"zero", [](auto& f) { f.set_volume(0); }, 0.0},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    VolumeFilter<double> filter(2);
    c.set(filter);
    // The decibel path goes through a rounded power, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(filter.get_volume(), c.factor);
    FilterHarness harness(filter, stereo);
    const Signals out = harness.run_all();
    for(size_t channel = 0; channel < 2; ++channel)
      for(size_t i = 0; i < stereo[channel].size(); ++i)
        EXPECT_DOUBLE_EQ(out[channel][i], stereo[channel][i] * c.factor);
  }
}

TEST(MiddleSideFilter, IsUnscaledSumAndDifference)
{
  MiddleSideFilter<double> filter;
  FilterHarness harness(filter, stereo);
  const Signals out = harness.run_all();
  for(size_t i = 0; i < stereo[0].size(); ++i)
  {
    EXPECT_EQ(out[0][i], stereo[0][i] + stereo[1][i]);
    EXPECT_EQ(out[1][i], stereo[0][i] - stereo[1][i]);
  }
  // Equal channels: no side at all, middle twice the input.
  EXPECT_EQ(out[0][3], 6.0);
  EXPECT_EQ(out[1][3], 0.0);
}

TEST(SumFilter, AddsBothInputs)
{
  SumFilter<double> filter;
  FilterHarness harness(filter, stereo);
  const Signals out = harness.run_all();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (std::vector<double>{1.5, 2.0, -1.25, 6.0}));
}

TEST(ApplyGainFilter, MultipliesEachPairAndKeepsOneSampleOfHistory)
{
  // Channel 0: gain 1 passes the audio; channel 1: gain 0 silences it; the pairs must not mix.
  const Signals in{{1, 1, 1, 1}, {0.5, -2, 3, 7}, {0, 0, 0, 0}, {9, 9, 9, 9}};
  // Ports pair up in order: in[0] with in[1] make output 0, in[2] with in[3] make output 1.
  ApplyGainFilter<double> filter(2);
  EXPECT_EQ(filter.get_output_history(), 1);
  FilterHarness harness(filter, in);
  // Two blocks are needed for the history check below: the second starts at sample 2, so the
  // sample in front of it is 1 × -2 = -2.
  const Signals out = harness.run({2, 2});
  EXPECT_EQ(out[0], in[1]);
  EXPECT_EQ(out[1], (std::vector<double>{0, 0, 0, 0}));
  // The last sample of the previous block sits in front of the current one.
  EXPECT_EQ(filter.get_output_array(0)[-1], -2.0);

  const Signals gains{{0.5, -1, 2}, {4, 3, 0.25}};
  ApplyGainFilter<double> single;
  FilterHarness product(single, gains);
  EXPECT_EQ(product.run_all()[0], (std::vector<double>{2, -3, 0.5}));
}

TEST(DryWetFilter, WeightsFirstInputByTheFactor)
{
  const Signals in{{1, 2, 3}, {5, 6, 7}, {-1, -2, -3}, {1, 2, 3}};
  struct Case
  {
    double dry;
    std::vector<double> channel0, channel1;
  };
  // Each output is dry × first + (1 - dry) × second of its pair. At 0.25 the first samples give
  // 0.25 × 1 + 0.75 × 5 = 4 and 0.25 × -1 + 0.75 × 1 = 0.5.
  const Case cases[] = {
    {1.0, {1, 2, 3}, {-1, -2, -3}},
    {0.0, {5, 6, 7}, {1, 2, 3}},
    {0.5, {3, 4, 5}, {0, 0, 0}},
    {0.25, {4, 5, 6}, {0.5, 1, 1.5}},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.dry);
    DryWetFilter<double> filter(2);
    filter.set_dry(c.dry);
    EXPECT_EQ(filter.get_dry(), c.dry);
    FilterHarness harness(filter, in);
    const Signals out = harness.run_all();
    EXPECT_EQ(out[0], c.channel0);
    EXPECT_EQ(out[1], c.channel1);
  }
  DryWetFilter<double> fresh;
  EXPECT_EQ(fresh.get_dry(), 1.0);
}

TEST(DryWetFilter, RefusesFactorsOutsideUnitRange)
{
  DryWetFilter<double> filter;
  filter.set_dry(0.3);
  // 1.0000000000000002 is the next double above 1, so the upper bound has no tolerance. NaN
  // compares false with everything, so a range check must be written to refuse it too.
  for(double bad : {1.5, -0.1, 1.0000000000000002, std::numeric_limits<double>::quiet_NaN()})
  {
    SCOPED_TRACE(bad);
    EXPECT_EQ(message_of<std::out_of_range>([&] { filter.set_dry(bad); }), "Dry/wet must be a value between 0 and 1");
    EXPECT_EQ(filter.get_dry(), 0.3);
  }
  // Both ends of the range belong to it.
  EXPECT_NO_THROW(filter.set_dry(0));
  EXPECT_NO_THROW(filter.set_dry(1));
}
