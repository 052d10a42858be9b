#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CurveCases.h"
#include "FilterHarness.h"
#include "HeldCurve.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;
using namespace Sonel::Testing;

TEST(GainFilter, TablePathIndexesTheTable)
{
  Expander filter(1, 131072, 1024);
  filter.set_ratio(2);
  // Without the wait the block could take the direct path, which evaluates the curve at the input
  // itself and not at the entry below it.
  filter.wait_for_table();
  ASSERT_FALSE(filter.is_recomputing());
  const uint32_t last = 131071;
  struct Case
  {
    double input;
    uint32_t entry;
  };
  // The position is v = input * 1024. Values of v above -1 and below 131072 are truncated to an
  // index; anything else, NaN included, reads the last entry.
  const Case cases[] = {
    {0, 0},
    {0.5 / 1024, 0},      // below one step
    {-0.5 / 1024, 0},     // -1 < v < 0 truncates to 0
    {1.5 / 1024, 1},
    {1, 1024},
    {127.9990234375, last},
    {128, last},          // at the end and beyond
    {1e300, last},
    {inf, last},
    {-1.0 / 1024, last},  // v = -1
    {-5, last},
    {-inf, last},
    {not_a_number, last},
  };
  std::vector<double> inputs;
  for(const auto& c : cases)
    inputs.push_back(c.input);
  FilterHarness harness(filter, {inputs});
  const std::vector<double> out = harness.run_all()[0];
  for(size_t i = 0; i < out.size(); ++i)
  {
    SCOPED_TRACE(cases[i].input);
    EXPECT_EQ(out[i], filter.get_table()[cases[i].entry]);
    EXPECT_EQ(filter.get_table()[cases[i].entry], filter.compute_gain(cases[i].entry / 1024.0));
  }
  // Below one step the table path is silent while the curve itself is not.
  EXPECT_EQ(out[1], 0.0);
  EXPECT_GT(filter.compute_gain(0.5 / 1024), 0.0);
  EXPECT_EQ(filter.get_table()[last], filter.compute_gain(127.9990234375));
}

TEST(GainFilter, ThresholdNormalisesWithoutRecompute)
{
  Expander filter(1, 131072, 1024);
  filter.set_ratio(2);
  filter.wait_for_table();
  // The threshold only scales the input before the lookup: the table is a function of the
  // normalised input and stays valid.
  filter.set_threshold(2);
  EXPECT_EQ(filter.get_threshold(), 2.0);
  EXPECT_FALSE(filter.is_recomputing());
  FilterHarness harness(filter, {{2, 2.001, 0.5}});
  const std::vector<double> out = harness.run_all()[0];
  EXPECT_FALSE(filter.is_recomputing());
  // 2 / 2 * 1024 is entry 1024, and in the last check 0.5 / 2 * 1024 is entry 256.
  EXPECT_EQ(out[0], filter.get_table()[1024]);
  EXPECT_EQ(out[1], filter.get_table()[1024]); // u = 1.0005, still entry 1024 on the table path
  // The curve itself gives another value at 1.0005, which shows that the block was read from the
  // table.
  EXPECT_NE(out[1], filter.compute_gain(1.0005));
  EXPECT_EQ(out[2], filter.get_table()[256]);
}

TEST(GainFilter, DirectPathWhileRefillingAndRestartAtEntryZero)
{
  const uint32_t size = 256;
  HeldCurve curve(size, 64);
  FilterHarness harness(curve, {{0.3, 1.7}});
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{19 / 64.0, 108 / 64.0})); // ratio 1, table path

  curve.hold();
  curve.set_ratio(3);
  curve.wait_until_worker_held();
  EXPECT_TRUE(curve.is_recomputing());
  harness.rewind();
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{3 * 0.3, 3 * 1.7})); // the curve itself

  // A change during the pass: the worker starts over at entry 0 with the new value.
  curve.set_ratio(5);
  EXPECT_TRUE(curve.is_recomputing());
  curve.open();
  curve.wait_for_table();
  EXPECT_FALSE(curve.is_recomputing());
  // The entries computed ahead with the old value, then a whole pass.
  EXPECT_EQ(curve.worker_evaluations.load(), static_cast<int>(HeldCurve::entries_ahead + size));
  expect_table_matches_curve(curve);
  harness.rewind();
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{5 * (19 / 64.0), 5 * (108 / 64.0)}));
}

TEST(GainFilter, HeldWorkerStallsNeitherBlocksNorSetters)
{
  HeldCurve curve(256, 64);
  FilterHarness harness(curve, {{0.3, 1.7}});
  curve.hold();
  curve.set_ratio(2);
  curve.wait_until_worker_held();

  // The audio side: a change before every block, as under automation, with the worker stuck.
  std::atomic<bool> done{false};
  // The audio thread gathers its verdict in a flag, which the test reads after the join.
  std::atomic<bool> direct{true};
  std::thread audio([&] {
    for(int n = 0; n < 2000; ++n)
    {
      const double ratio = 3 + n % 5;
      curve.set_ratio(ratio);
      harness.rewind();
      const std::vector<double> out = harness.run_all()[0];
      // The block must already show the ratio set just before it: an exact multiple of the inputs,
      // neither an old ratio nor a table entry.
      direct = direct && out == std::vector<double>{ratio * 0.3, ratio * 1.7};
    }
    done = true;
  });
  // The deadline turns a stalled audio thread into a failed expectation instead of a test that
  // hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while(!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Recorded before the worker is released, since afterwards even a stalled thread could finish.
  const bool finished_while_held = done;
  // Must come before the join: an audio thread waiting for the worker would otherwise never end.
  curve.open();
  audio.join();
  EXPECT_TRUE(finished_while_held);
  EXPECT_TRUE(direct);
  curve.wait_for_table();
  // Entry 64 is the input 1, so it shows the last ratio directly: 3 + 1999 % 5 = 7.
  EXPECT_EQ(curve.get_table()[64], (3 + 1999 % 5) * 1.0);
  expect_table_matches_curve(curve);
}

TEST(GainFilter, ChangesThatKeepComingLeaveTheWorkerAtRestAndTheTableComesBackUnasked)
{
  // A change every millisecond, as automation at small blocks: without rest the worker would start a
  // pass for nearly every change (this curve's pass takes well under a millisecond).
  const uint32_t size = 131072;
  HeldCurve curve(size, 1024);
  FilterHarness harness(curve, {{0.3, 1.7}});
  const int changes = 300;
  for(int n = 0; n < changes; ++n)
  {
    curve.set_ratio(2 + n % 3);
    harness.rewind();
    harness.run_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(curve.worker_evaluations.load(), 30 * static_cast<int>(size)) << "a pass started for most changes";

  // No wait_for_table: the worker ends its rest by itself once the changes stop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while(curve.is_recomputing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(curve.is_recomputing());
  EXPECT_EQ(curve.get_table()[1024], 2 + (changes - 1) % 3);
  expect_table_matches_curve(curve);
}

TEST(GainFilter, DirectPathReadsWhereTheTablePathReadsForUnindexableInputs)
{
  const uint32_t size = 256;
  HeldCurve curve(size, 64);
  const std::vector<double> inputs = {not_a_number, inf, -inf, -5, -1.0 / 64, -0.5 / 64, 0, 2, 1e300};
  FilterHarness harness(curve, {inputs});
  curve.hold();
  curve.set_ratio(3);
  // With the worker held the first run surely takes the direct path; the second, after the wait,
  // surely reads the table.
  curve.wait_until_worker_held();
  const std::vector<double> direct = harness.run_all()[0];
  curve.open();
  curve.wait_for_table();
  harness.rewind();
  const std::vector<double> table = harness.run_all()[0];

  const double last = 3 * ((size - 1) / 64.0);
  // -0.5 / 64 gives 0, the curve at entry 0, and not the curve at a negative input. 1e300 is
  // evaluated as it stands, while the table path stops at its last entry, 3 * 255 / 64.
  EXPECT_EQ(direct, (std::vector<double>{last, last, last, last, last, 0, 0, 6, 3e300}));
  // Both paths agree but where the curve itself is asked beyond the table.
  for(size_t i = 0; i + 2 < inputs.size(); ++i)
    EXPECT_EQ(direct[i], table[i]) << inputs[i];
  EXPECT_EQ(table.back(), last);
}

TEST(GainFilter, ChangeAsThePassEndsStillReachesTheTable)
{
  const uint32_t size = 128;
  HeldCurve curve(size, 16);
  // Held in the last entry, computed with the last few ahead of their writes: the change comes as the pass
  // ends.
  curve.hold((size - 1) / 16.0);
  curve.set_ratio(2);
  curve.wait_until_worker_held();
  curve.set_ratio(7);
  curve.open();
  curve.wait_for_table();
  EXPECT_FALSE(curve.is_recomputing());
  EXPECT_EQ(curve.worker_evaluations.load(), static_cast<int>(2 * size)); // one more whole pass
  EXPECT_EQ(curve.get_table()[1], 7 / 16.0);
  expect_table_matches_curve(curve);
}
