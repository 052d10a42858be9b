#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/Math.h"
#include "FilterHarness.h"
#include "HeldCurve.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;
using Sonel::Testing::FilterHarness;
using Sonel::Testing::HeldCurve;
using Sonel::Testing::message_of;

namespace
{
  const double not_a_number = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  using Expander = GainColoredExpanderFilter<double>;

  void expect_table_matches_curve(const GainFilter<double>& filter)
  {
    const double precision = filter.get_table_precision();
    for(uint32_t i = 0; i < filter.get_table_size(); ++i)
      ASSERT_EQ(filter.get_table()[i], filter.compute_gain(i / precision)) << "entry " << i;
  }

}

TEST(GainColoredExpanderFilter, ComputesTheWorkedValues)
{
  struct Case
  {
    double ratio, softness, color, quality, u, gain;
  };
  const Case cases[] = {
    {2, 0.0001, 0, 0, 1, 0.9994245},
    {2, 0.0001, 0, 0, 0.1, 0.3162277},
    {2, 0.0001, 0, 0, 0.01, 0.1000000},
    {2, 0.0001, 0, 0, 10, 0.9999997},
    {2, 0.01, 0.5, 0.1, 1, 1.4942601},
    {2, 0.01, 0.5, 0.1, 0.1, 0.3162414},
    // Five dB below the threshold a strong negative color outweighs the expander's gain.
    {10, 0.01, -0.5, 0.1, 0.31622776601683794, -0.0354220},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " softness " << c.softness << " u " << c.u);
    Expander filter(1, 16, 4);
    filter.set_ratio(c.ratio);
    filter.set_softness(c.softness);
    filter.set_color(c.color);
    if(c.quality != 0)
      filter.set_quality(c.quality);
    // Equal to the last printed digit.
    EXPECT_NEAR(filter.compute_gain(c.u), c.gain, 0.5e-7);
    // The bell term adds exactly the color at the threshold.
    const double b = Sonel::Math::exp10((c.ratio - 1) * ((std::sqrt(c.softness) + 0) / -40));
    EXPECT_EQ(filter.compute_gain(1), b + c.color);
    EXPECT_EQ(filter.compute_gain(0), 0.0);
  }
}

TEST(GainColoredExpanderFilter, EveryEvaluationGivesTheFormulasBits)
{
  // The formula as written, against the curve with its shortcuts for a ratio of 1 and a color of 0,
  // and against the direct path of a block.
  const auto formula = [](double u, double ratio, double softness, double color, double quality) {
    if(u == 0)
      return 0.0;
    const double y = Sonel::Math::log10(u) * -10;
    const double y2 = y * y;
    const double knee = std::sqrt(softness + y2);
    const double e = (ratio - 1) * ((knee + y) / -40);
    return Sonel::Math::exp10(e) + color * Sonel::Math::exp(-(quality * y2));
  };
  const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
  const std::vector<double> inputs = {0, -0.0, 5e-324, 1e-300, 1e-9, 0.001, 0.5, 1, 1.0000001, 3, 127.99, 1e6, 1e300,
                                      std::numeric_limits<double>::max(), inf, -inf, -1, not_a_number};
  for(const double ratio : {1.0, 0.1, 2.0, 100.0})
    for(const double softness : {0.0001, 1.0, inf})
      for(const double color : {0.0, -0.0, 0.5, -3.0})
        for(const double quality : {0.0, 0.01, 0.2, inf})
        {
          SCOPED_TRACE(testing::Message() << ratio << " " << softness << " " << color << " " << quality);
          Expander filter(1, 16, 4);
          filter.set_ratio(ratio);
          filter.set_softness(softness);
          filter.set_color(color);
          if(quality != 0)
            filter.set_quality(quality);
          for(const double u : inputs)
            ASSERT_TRUE(same(filter.compute_gain(u), formula(u, ratio, softness, color, quality))) << u;
        }
  // The direct path, four samples at a time and the rest one by one: the curve for every ordinary
  // input, the table's last point for the others, with each of the curve's shortcuts.
  std::vector<double> block = inputs;
  for(int n = 0; n < 64; ++n)
    block.push_back(std::pow(10.0, n / 4.0 - 8));
  struct Shape
  {
    double softness, color, quality;
  };
  for(const Shape shape : {Shape{0.0001, 0.25, 0.05}, Shape{1.0, 0.0, 0.1}, Shape{inf, 0.0, 0.01}, Shape{0.01, -0.5, inf}})
  {
    for(const double ratio : {1.0, 7.0})
    {
      SCOPED_TRACE(testing::Message() << ratio << " " << shape.softness << " " << shape.color << " " << shape.quality);
      Expander filter(1, 131072, 1024);
      filter.set_softness(shape.softness);
      filter.set_color(shape.color);
      filter.set_quality(shape.quality);
      filter.set_ratio(ratio == 1 ? 2 : 1);
      filter.wait_for_table();
      filter.set_ratio(ratio);
      FilterHarness harness(filter, {block});
      const std::vector<double> out = harness.run_all()[0];
      if(filter.is_recomputing())
      {
        for(size_t i = 0; i < block.size(); ++i)
        {
          const double u = block[i] >= 0 && block[i] < inf ? block[i] : 127.9990234375;
          ASSERT_TRUE(same(out[i], filter.compute_gain(u))) << block[i];
        }
      }
      filter.wait_for_table();
    }
  }
}

TEST(GainColoredExpanderFilter, DefaultsAreUnityAndTheFreshTableIsComplete)
{
  Expander filter(1, 131072, 1024);
  EXPECT_EQ(filter.get_threshold(), 1.0);
  EXPECT_EQ(filter.get_ratio(), 1.0);
  EXPECT_EQ(filter.get_softness(), 0.0001);
  EXPECT_EQ(filter.get_color(), 0.0);
  EXPECT_EQ(filter.get_quality(), 0.0);
  EXPECT_FALSE(filter.is_recomputing());
  for(double u : {1e-300, 1e-6, 0.5, 1.0, 3.0, 1e6})
    EXPECT_EQ(filter.compute_gain(u), 1.0) << u;
  EXPECT_EQ(filter.get_table()[0], 0.0);
  for(uint32_t i = 1; i < filter.get_table_size(); ++i)
    ASSERT_EQ(filter.get_table()[i], 1.0) << i;

  // The first block reads the table: below one step that is entry 0, where the curve gives 1.
  FilterHarness harness(filter, {{0.0001, 0.5}});
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{0.0, 1.0}));
}

TEST(GainFilter, TablePathIndexesTheTable)
{
  Expander filter(1, 131072, 1024);
  filter.set_ratio(2);
  filter.wait_for_table();
  ASSERT_FALSE(filter.is_recomputing());
  const uint32_t last = 131071;
  struct Case
  {
    double input;
    uint32_t entry;
  };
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
  filter.set_threshold(2);
  EXPECT_EQ(filter.get_threshold(), 2.0);
  EXPECT_FALSE(filter.is_recomputing());
  FilterHarness harness(filter, {{2, 2.001, 0.5}});
  const std::vector<double> out = harness.run_all()[0];
  EXPECT_FALSE(filter.is_recomputing());
  EXPECT_EQ(out[0], filter.get_table()[1024]);
  EXPECT_EQ(out[1], filter.get_table()[1024]); // u = 1.0005, still entry 1024 on the table path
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
  EXPECT_EQ(curve.worker_evaluations.load(), static_cast<int>(1 + size));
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
  std::atomic<bool> direct{true};
  std::thread audio([&] {
    for(int n = 0; n < 2000; ++n)
    {
      const double ratio = 3 + n % 5;
      curve.set_ratio(ratio);
      harness.rewind();
      const std::vector<double> out = harness.run_all()[0];
      direct = direct && out == std::vector<double>{ratio * 0.3, ratio * 1.7};
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while(!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool finished_while_held = done;
  curve.open();
  audio.join();
  EXPECT_TRUE(finished_while_held);
  EXPECT_TRUE(direct);
  curve.wait_for_table();
  EXPECT_EQ(curve.get_table()[64], (3 + 1999 % 5) * 1.0);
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
  curve.wait_until_worker_held();
  const std::vector<double> direct = harness.run_all()[0];
  curve.open();
  curve.wait_for_table();
  harness.rewind();
  const std::vector<double> table = harness.run_all()[0];

  const double last = 3 * ((size - 1) / 64.0);
  EXPECT_EQ(direct, (std::vector<double>{last, last, last, last, last, 0, 0, 6, 3e300}));
  // Both paths agree but where the curve itself is asked beyond the table.
  for(size_t i = 0; i + 2 < inputs.size(); ++i)
    EXPECT_EQ(direct[i], table[i]) << inputs[i];
  EXPECT_EQ(table.back(), last);
}

TEST(GainFilter, ChangeAfterTheLastLookAtRestartStillReachesTheTable)
{
  const uint32_t size = 128;
  HeldCurve curve(size, 16);
  // Held in the last entry: the pass has looked at restart for the last time.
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

TEST(GainColoredExpanderFilter, EveryCurveSettingEndsInAMatchingTable)
{
  struct Case
  {
    const char* name;
    std::function<void(Expander&)> set;
  };
  const Case cases[] = {
    {"ratio", [](Expander& f) { f.set_ratio(4); }},
    {"softness", [](Expander& f) { f.set_softness(1); }},
    {"color", [](Expander& f) { f.set_color(-3); }},
    {"quality", [](Expander& f) { f.set_quality(0.2); }},
  };
  Expander filter(1, 4096, 64);
  filter.set_ratio(2);
  filter.set_color(0.5);
  filter.set_quality(0.01);
  filter.wait_for_table();
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const double before = filter.get_table()[60];
    c.set(filter);
    filter.wait_for_table();
    EXPECT_FALSE(filter.is_recomputing());
    EXPECT_NE(filter.get_table()[60], before);
    expect_table_matches_curve(filter);
  }
}

TEST(GainColoredExpanderFilter, RefusesOutOfRangeSettings)
{
  struct Case
  {
    const char* name;
    std::function<void(Expander&)> set;
    const char* message;
  };
  const Case cases[] = {
    {"threshold 0", [](Expander& f) { f.set_threshold(0); }, "Threshold factor must be strictly positive value"},
    {"threshold -1", [](Expander& f) { f.set_threshold(-1); }, "Threshold factor must be strictly positive value"},
    {"threshold NaN", [](Expander& f) { f.set_threshold(not_a_number); }, "Threshold factor must be strictly positive value"},
    {"ratio 0", [](Expander& f) { f.set_ratio(0); }, "Ratio factor must be higher than 0"},
    {"ratio -2", [](Expander& f) { f.set_ratio(-2); }, "Ratio factor must be higher than 0"},
    {"ratio NaN", [](Expander& f) { f.set_ratio(not_a_number); }, "Ratio factor must be higher than 0"},
    {"softness 0", [](Expander& f) { f.set_softness(0); }, "Softness factor must be strictly positive value"},
    {"softness -1", [](Expander& f) { f.set_softness(-1); }, "Softness factor must be strictly positive value"},
    {"softness NaN", [](Expander& f) { f.set_softness(not_a_number); }, "Softness factor must be strictly positive value"},
    {"quality 0", [](Expander& f) { f.set_quality(0); }, "Quality factor must be a strictly positive value"},
    {"quality -1", [](Expander& f) { f.set_quality(-1); }, "Quality factor must be a strictly positive value"},
    {"quality NaN", [](Expander& f) { f.set_quality(not_a_number); }, "Quality factor must be a strictly positive value"},
  };
  Expander filter(1, 1024, 64);
  filter.set_threshold(0.5);
  filter.set_ratio(3);
  filter.set_softness(0.1);
  filter.set_color(0.25);
  filter.set_quality(0.05);
  filter.wait_for_table();
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<std::out_of_range>([&] { c.set(filter); }), c.message);
    EXPECT_FALSE(filter.is_recomputing()); // no refill requested
    EXPECT_EQ(filter.get_threshold(), 0.5);
    EXPECT_EQ(filter.get_ratio(), 3.0);
    EXPECT_EQ(filter.get_softness(), 0.1);
    EXPECT_EQ(filter.get_color(), 0.25);
    EXPECT_EQ(filter.get_quality(), 0.05);
  }
}
