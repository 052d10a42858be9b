/*
 * Checks the power detector and the attack/release smoother against hand-worked numbers and
 * against plain loops that restate their recursions. A FilterHarness feeds each filter and joins
 * its outputs over a run of blocks, so that any splitting can be compared with one unbroken
 * reference. Both filters carry their last output from block to block; reconfigure drops it, and a
 * rewind of the source must go with it before a signal is run again. The other tests cover refused
 * settings, which must leave the old ones in place, and samples that are huge, infinite or NaN.
 */
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FilterHarness.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/PowerFilter.h"

using namespace Sonel;
using Sonel::Testing::FilterHarness;
using Sonel::Testing::message_of;
using Sonel::Testing::Signals;

namespace
{
  const double not_a_number = std::numeric_limits<double>::quiet_NaN();

  std::vector<double> noise(size_t n, unsigned seed)
  {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> samples(n);
    for(auto& x : samples)
      x = value(generator);
    return samples;
  }

  // Starts from a power of 0. The grouping ((1 - m) * x) * x is part of the expectation: results
  // are compared with EXPECT_EQ, and squaring first could round differently.
  std::vector<double> power_reference(const std::vector<double>& x, double m)
  {
    std::vector<double> y(x.size());
    double previous = 0;
    for(size_t i = 0; i < x.size(); ++i)
      previous = y[i] = ((1 - m) * x[i]) * x[i] + m * previous;
    return y;
  }

  // The previous output picks the factor: release if it lies above the new sample, otherwise
  // attack. With attack 0.9 and release 0.3, a 1 after the initial 0 gives 0.1, and a 0 after that
  // gives 0.3 * 0.1 = 0.03.
  std::vector<double> smoother_reference(const std::vector<double>& x, double attack, double release)
  {
    std::vector<double> y(x.size());
    double p = 0;
    for(size_t i = 0; i < x.size(); ++i)
    {
      const double k = p > x[i] ? release : attack;
      p = y[i] = (1 - k) * x[i] + k * p;
    }
    return y;
  }

  // Splittings of 256 samples that cross block boundaries in different places.
  const std::vector<std::vector<int64_t>> splittings{{256}, {128, 128}, {1, 255}, {64, 32, 32, 128}, {100, 7, 149}};
}

TEST(PowerFilter, FollowsTheWorkedValues)
{
  struct Case
  {
    double memory;
    std::vector<double> in, out;
  };
  // The first case never calls set_memory, so it also pins the default: plain squares. With 0.5, a
  // steady 2 adds 0.5 * 4 = 2 to half the last output: 2, then 2 + 1 = 3, then 2 + 1.5 = 3.5,
  // nearing 4.
  const Case cases[] = {
    {0.0, {-3, 2, 0, 0.5}, {9, 4, 0, 0.25}},
    {0.5, {2, 2, 2, 2, 2}, {2, 3, 3.5, 3.75, 3.875}},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.memory);
    PowerFilter<double> filter;
    if(c.memory != 0)
      filter.set_memory(c.memory);
    FilterHarness harness(filter, {c.in});
    EXPECT_EQ(harness.run_all()[0], c.out);
  }
}

TEST(PowerFilter, RunsOnAcrossBlocksAndRestartsAfterReconfigure)
{
  // The two channels get different noise, so a history shared or swapped between them would show.
  const Signals in{noise(256, 1), noise(256, 2)};
  const std::vector<double> expected[] = {power_reference(in[0], 0.99), power_reference(in[1], 0.99)};
  PowerFilter<double> filter(2);
  filter.set_memory(0.99);
  FilterHarness harness(filter, in);
  for(const auto& blocks : splittings)
  {
    SCOPED_TRACE(blocks.size());
    // Both resets are needed for each splitting: without this one the power would run on from the
    // last pass, and without the rewind the source would not be at its first sample.
    filter.reconfigure();
    harness.rewind();
    const Signals out = harness.run(blocks);
    EXPECT_EQ(out[0], expected[0]);
    EXPECT_EQ(out[1], expected[1]);
  }
}

TEST(PowerFilter, RefusesMemoryOutsideHalfOpenUnitRange)
{
  PowerFilter<double> filter;
  filter.set_memory(0.25);
  for(double bad : {1.0, -0.1, 1.5, not_a_number})
  {
    SCOPED_TRACE(bad);
    EXPECT_EQ(message_of<std::out_of_range>([&] { filter.set_memory(bad); }),
              "Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
    EXPECT_EQ(filter.get_memory(), 0.25);
  }
  EXPECT_NO_THROW(filter.set_memory(0));
  EXPECT_NO_THROW(filter.set_memory(0.999999));
  EXPECT_EQ(filter.get_memory(), 0.999999);
}

TEST(AttackReleaseFilter, SelectsAttackOrReleaseByThePreviousOutput)
{
  struct Case
  {
    const char* name;
    double attack, release;
    std::vector<double> in, out;
  };
  // In the release case, attack 0 jumps to 4 at once and release 0.5 then halves it: 2, 1, 0.5. In
  // the attack case, 0.5 * 4 = 2, then 2 + 0.5 * 2 = 3, and release 0 drops straight to 0.
  const Case cases[] = {
    {"defaults never move", 1, 1, {5, -3, 2}, {0, 0, 0}},
    {"zero factors follow", 0, 0, {5, -3, 2}, {5, -3, 2}},
    {"release on the way down", 0, 0.5, {4, 4, 0, 0, 0}, {4, 4, 2, 1, 0.5}},
    {"attack on the way up", 0.5, 0, {4, 4, 0}, {2, 3, 0}},
    // 0.3 equals the previous output: attack, whose sum rounds above 0.3; release would give 0.3.
    {"equality is attack", 0.1, 0, {1, 0.3, 0.3}, {1 - 0.1, 0.3, (1 - 0.1) * 0.3 + 0.1 * 0.3}},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    AttackReleaseFilter<double> filter;
    filter.set_attack(c.attack);
    filter.set_release(c.release);
    FilterHarness harness(filter, {c.in});
    EXPECT_EQ(harness.run_all()[0], c.out);
  }
  // Guards the equality case: if the rounded sum were 0.3 itself, that case would pass whichever
  // factor the filter chose.
  ASSERT_NE((1 - 0.1) * 0.3 + 0.1 * 0.3, 0.3);
}

TEST(AttackReleaseFilter, RunsOnAcrossBlocksAndRestartsAfterReconfigure)
{
  std::vector<double> in = noise(256, 3);
  for(size_t i = 0; i < in.size(); i += 16)
    in[i] = 0; // steps down as well as up
  const std::vector<double> expected = smoother_reference(in, 0.9, 0.3);
  AttackReleaseFilter<double> filter;
  filter.set_attack(0.9);
  filter.set_release(0.3);
  // The recursion reads just one earlier output, so one sample must survive from block to block.
  EXPECT_EQ(filter.get_output_history(), 1);
  FilterHarness harness(filter, {in});
  for(const auto& blocks : splittings)
  {
    SCOPED_TRACE(blocks.size());
    filter.reconfigure();
    harness.rewind();
    EXPECT_EQ(harness.run(blocks)[0], expected);
  }
}

// Both ends of the range, 0 and 1, are accepted. A NaN is refused with the upper limit's message,
// and a refused factor changes neither stored one.
TEST(AttackReleaseFilter, RefusesFactorsOutsideUnitRange)
{
  struct Case
  {
    bool attack;
    double value;
    const char* message;
  };
  const Case cases[] = {
    {true, -0.5, "Attack factor must be positive value"},
    {true, 1.01, "Attack factor must be less than 1"},
    {true, not_a_number, "Attack factor must be less than 1"},
    {false, -0.5, "Release factor must be positive value"},
    {false, 1.01, "Release factor must be less than 1"},
    {false, not_a_number, "Release factor must be less than 1"},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.message);
    AttackReleaseFilter<double> filter;
    filter.set_attack(0.2);
    filter.set_release(0.7);
    EXPECT_EQ(message_of<std::out_of_range>([&] { c.attack ? filter.set_attack(c.value) : filter.set_release(c.value); }),
              c.message);
    EXPECT_EQ(filter.get_attack(), 0.2);
    EXPECT_EQ(filter.get_release(), 0.7);
  }
  AttackReleaseFilter<double> filter;
  EXPECT_EQ(filter.get_attack(), 1.0);
  EXPECT_EQ(filter.get_release(), 1.0);
  EXPECT_NO_THROW(filter.set_attack(1));
  EXPECT_NO_THROW(filter.set_release(0));
  EXPECT_NO_THROW(filter.set_attack(0));
  EXPECT_NO_THROW(filter.set_release(1));
}

// A NaN counts as silence; a term beyond the bound (an infinity, a square that overflows) counts as the
// bound: every such sample reads the same as the loudest the detector registers, never quieter.
TEST(PowerFilter, SamplesBeyondTheBoundSaturateAndNaNsCountAsSilence)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double m = 0.9;
  // Capping the new term here keeps the whole recursion under max_power: from an output already at
  // the maximum, 0.1 of it plus 0.9 of it is the maximum again.
  const double bound = (1 - m) * PowerFilter<double>::max_power;
  const std::vector<double> clean = noise(400, 11);
  const auto run = [&](double bad) {
    std::vector<double> abused = clean;
    // Three bad samples in a row test saturation on top of saturation; sample 130 lies in the
    // third block, so recovery is also tested across block edges.
    for(size_t i : {50u, 51u, 52u, 130u})
      abused[i] = bad;
    PowerFilter<double> filter(1);
    filter.set_memory(m);
    FilterHarness harness(filter, {abused});
    return harness.run({64, 64, 272})[0];
  };
  PowerFilter<double> twin(1);
  twin.set_memory(m);
  FilterHarness twin_harness(twin, {clean});
  const std::vector<double> expected = twin_harness.run({400})[0];
  const std::vector<double> saturated = run(1e6);
  EXPECT_EQ(saturated[50], bound + m * saturated[49]);
  // The magnitudes fail in different ways: the square of 1.4e154 overflows, yet multiplying by 0.1
  // first gives a finite 1.96e307; 1e155 overflows even so, and 1e151 stays finite throughout.
  for(const double bad : {not_a_number, inf, -inf, 1e155, -1.4e154, 1e151, -1e6})
  {
    SCOPED_TRACE(bad);
    const std::vector<double> out = run(bad);
    for(size_t i = 0; i < 50; ++i)
      ASSERT_EQ(out[i], expected[i]) << i;
    for(size_t i = 0; i < out.size(); ++i)
      ASSERT_TRUE(std::isfinite(out[i]) && out[i] >= 0 && out[i] <= PowerFilter<double>::max_power) << i;
    if(std::isnan(bad))
    {
      EXPECT_EQ(out[50], m * out[49]);
      // A silenced sample costs at most 0.1 of power, as the noise stays within 1. After sample
      // 130 that gap shrinks by 0.9 per sample, and 0.9^250 is about 3.6e-12, leaving under 4e-13
      // here.
      for(size_t i = 380; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-12) << i;
    }
    else
      EXPECT_EQ(out, saturated);
  }
  // The term grows with the sample up to the bound and stays there: the guard is monotonic.
  double previous = 0;
  for(double x = 1e3; x < 1e200; x *= 1.7)
  {
    // A new filter for each level has no history, so its first output is the bare term.
    PowerFilter<double> filter(1);
    filter.set_memory(m);
    FilterHarness harness(filter, {{x}});
    const double term = harness.run_all()[0][0];
    EXPECT_GE(term, previous) << x;
    EXPECT_LE(term, bound) << x;
    previous = term;
  }
  EXPECT_EQ(previous, bound);
  // The largest ordinary powers count as they are.
  PowerFilter<double> filter(1);
  // The memory is left at 0 here, so the outputs are the squares alone and nothing of 1e10 carries
  // into the second.
  FilterHarness harness(filter, {{1e5, -1e4}});
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{1e10, 1e8}));
}
