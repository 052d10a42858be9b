/*
 * Checks the expander's gain curve in three forms against each other: compute_gain for one input,
 * the table filled from it in the background, and the direct path that serves blocks while a
 * refill runs. The curve itself is first held to worked numbers and to the formula written out,
 * and then becomes the reference for the other two. A setter that changes the curve starts a
 * refill, is_recomputing tells whether it is still running, and wait_for_table must come before
 * table entries are compared. The last tests cover the defaults and the settings that must be
 * refused.
 */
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
#include "core/Math.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;
using namespace Sonel::Testing;

TEST(GainColoredExpanderFilter, ComputesTheWorkedValues)
{
  struct Case
  {
    // u is the input relative to the threshold, so 1 is the threshold itself. A quality of 0 means
    // the setter is not called and the default of 0 stays, because set_quality refuses 0.
    double ratio, softness, color, quality, u, gain;
  };
  // For ratio 2, softness 0.0001 and u 0.1: y = 10, the knee is about 10.000005, the exponent
  // about -0.5, and the gain 10^-0.5 = 0.3162277. At u 10, y is -10 and nearly cancels the knee,
  // which leaves a gain just under 1.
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
    // At u = 1 the logarithm is 0, so the knee shrinks to sqrt(softness) and the bell to exp(0) =
    // 1. With ratio 2, softness 0.01 and color 0.5 that is 10^(0.1 / -40) + 0.5 = 0.99426 + 0.5,
    // the 1.49426 listed above.
    EXPECT_EQ(filter.compute_gain(1), b + c.color);
    EXPECT_EQ(filter.compute_gain(0), 0.0);
  }
}

TEST(GainColoredExpanderFilter, EveryEvaluationGivesTheFormulasBits)
{
  // The formula as written, against the curve with its shortcuts for a ratio of 1 and a color of 0,
  // and the direct path of a block, while the refill runs, against the curve.
  const auto formula = [](double u, double ratio, double softness, double color, double quality) {
    // Zero, and -0.0 which compares equal to it, must leave early: y would be infinite, and a
    // ratio of 1 or a quality of 0 would then multiply infinity by 0 and give NaN instead of
    // silence.
    if(u == 0)
      return 0.0;
    // Positive below the threshold and negative above it: 10 at u = 0.1, -10 at u = 10.
    const double y = Sonel::Math::log10(u) * -10;
    const double y2 = y * y;
    const double knee = std::sqrt(softness + y2);
    // Far above the threshold knee and y cancel and the exponent goes to 0, a gain of 1; far below
    // they add up to about 2y, so the gain falls with a slope set by ratio - 1. Softness rounds
    // the corner between the two.
    const double e = (ratio - 1) * ((knee + y) / -40);
    return Sonel::Math::exp10(e) + color * Sonel::Math::exp(-(quality * y2));
  };
  // Bits are compared because a NaN never equals itself, so == would reject a NaN that both sides
  // agree on.
  const auto same = same_bits;
  const std::vector<double> inputs = {0, -0.0, 5e-324, 1e-300, 1e-9, 0.001, 0.5, 1, 1.0000001, 3, 127.99, 1e6, 1e300,
                                      std::numeric_limits<double>::max(), inf, -inf, -1, not_a_number};
  for(const double ratio : {1.0, 0.1, 2.0, 100.0})
    for(const double softness : {0.0001, 1.0, inf})
      for(const double color : {0.0, -0.0, 0.5, -3.0})
        for(const double quality : {0.0, 0.01, 0.2, inf})
        {
          SCOPED_TRACE(testing::Message() << ratio << " " << softness << " " << color << " " << quality);
          // The table is not waited for: compute_gain has to follow the new settings at once,
          // whatever the refill is doing.
          Expander filter(1, 16, 4);
          filter.set_ratio(ratio);
          filter.set_softness(softness);
          filter.set_color(color);
          if(quality != 0)
            filter.set_quality(quality);
          for(const double u : inputs)
            ASSERT_TRUE(same(filter.compute_gain(u), formula(u, ratio, softness, color, quality))) << u;
        }
  // The direct path, in lanes and the rest one by one: the curve (within its bound) for every ordinary
  // input, the table's last point for the others, with each of the curve's shortcuts.
  std::vector<double> block = inputs;
  // Adds levels a quarter of a decade apart, from 1e-8 up to 10^7.75, well past the table's end at
  // 128.
  for(int n = 0; n < 64; ++n)
    block.push_back(std::pow(10.0, n / 4.0 - 8));
  struct Shape
  {
    double softness, color, quality;
  };
  // An infinite softness drives the exponent to minus infinity for ratio 7 but to 0 times infinity
  // for ratio 1. An infinite quality removes the bell except at u = 1, where infinity times 0 is
  // NaN.
  for(const Shape shape : {Shape{0.0001, 0.25, 0.05}, Shape{1.0, 0.0, 0.1}, Shape{inf, 0.0, 0.01}, Shape{0.01, -0.5, inf}})
  {
    for(const double ratio : {1.0, 7.0})
    {
      SCOPED_TRACE(testing::Message() << ratio << " " << shape.softness << " " << shape.color << " " << shape.quality);
      Expander filter(1, 131072, 1024);
      filter.set_softness(shape.softness);
      filter.set_color(shape.color);
      filter.set_quality(shape.quality);
      // Parks the ratio at a different value and lets that refill finish, so that the set_ratio
      // below is a real change and its pass has only just begun when the block runs.
      filter.set_ratio(ratio == 1 ? 2 : 1);
      filter.wait_for_table();
      filter.set_ratio(ratio);
      FilterHarness harness(filter, {block});
      const std::vector<double> out = harness.run_all()[0];
      // Nothing is set after the block starts, so a refill still running here was running
      // throughout the block, which therefore took the direct path. If the pass has already ended,
      // the block may have read the table and is not compared.
      if(filter.is_recomputing())
      {
        for(size_t i = 0; i < block.size(); ++i)
        {
          // Negative inputs, infinities and NaN, which fails both comparisons, read the last
          // entry: 131071 / 1024 = 127.9990234375.
          const double u = block[i] >= 0 && block[i] < inf ? block[i] : 127.9990234375;
          ASSERT_TRUE(within_bound(out[i], filter.compute_gain(u))) << block[i];
        }
      }
      filter.wait_for_table();
    }
  }
}

TEST(GainColoredExpanderFilter, DirectPathIsWithinTheBoundAndTheRefillsLanesGiveTheBitsOfTheCurveForEverySettingAndInput)
{
  std::mt19937_64 random(11);
  // Also as the plug-in runs it, with subnormals flushed to 0 (the curve then evaluated the same way).
  for(const bool flush : {false, true})
  for(const CurveSettings& c : settings_table())
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " softness " << c.softness << " color " << c.color
                                    << " quality " << c.quality << (flush ? " flushing subnormals" : ""));
    const FlushSubnormals flushing(flush);
    Expander filter(1, 16, 4);
    apply(filter, c);
    std::vector<double> inputs = inputs_for(filter, random);
    // Adds every 97th point of a grid of 1024 steps per unit, from 0 to just under 128. This
    // filter's own table has 16 entries, so most of these lie beyond its end.
    for(uint32_t i = 0; i < 131072; i += 97)
      inputs.push_back(i / 1024.0);
    std::vector<double> out(inputs.size());
    // Calling the direct path itself, not through a block, makes the check independent of how far
    // the refill has come.
    filter.compute_gains(inputs.data(), out.data(), static_cast<int64_t>(inputs.size()), 1.0);
    for(size_t i = 0; i < inputs.size(); ++i)
    {
      const double curve = filter.compute_gain(direct_point(inputs[i]));
      ASSERT_TRUE(within_bound(out[i], curve)) << "u " << inputs[i] << ": " << out[i] << " against " << curve;
    }
    // The refill's entries computed ahead, in lanes where the inputs and terms are ordinary and by the curve
    // itself elsewhere, in stretches of every length.
    for(size_t start = 0, length = 1; start < inputs.size(); start += length, length = length % 70 + 1)
    {
      // Lengths run 1, 2, up to 70 and then start again at 1; the last stretch is cut to the
      // inputs that remain.
      const size_t count = std::min(length, inputs.size() - start);
      filter.compute_gains_at(inputs.data() + start, out.data() + start, static_cast<int>(count));
    }
    // Exact bits are required here, where the direct path had a tolerance, and the raw input is
    // used: table entries must be the curve's own values.
    for(size_t i = 0; i < inputs.size(); ++i)
      ASSERT_TRUE(same_bits(out[i], filter.compute_gain(inputs[i]))) << "u " << inputs[i];
  }
}

TEST(GainColoredExpanderFilter, DirectPathInFloatRoundsTheDoublePath)
{
  // Makes the constructors and compute_gains of the float filter public, so the test can call the
  // direct path without a block.
  class ExposedFloat final : public GainColoredExpanderFilter<float>
  {
  public:
    using GainColoredExpanderFilter<float>::GainColoredExpanderFilter;
    using GainColoredExpanderFilter<float>::compute_gains;
  };
  ExposedFloat narrow(1, 16, 4);
  Expander wide(1, 16, 4);
  apply(wide, {4, 0.1, -0.5, 0.05});
  narrow.set_ratio(4);
  narrow.set_softness(0.1);
  narrow.set_color(-0.5);
  narrow.set_quality(0.05);
  std::vector<float> in;
  // A hundred levels per decade from 1e-5. The odd count cannot divide evenly into lanes of a
  // power of two, so some inputs are left over for the single evaluation.
  for(int n = 0; n < 999; ++n)
    in.push_back(static_cast<float>(std::pow(10.0, n / 100.0 - 5)));
  // Widened from the floats already rounded, so both filters start from exactly the same numbers
  // and a difference can come only from the computation.
  std::vector<double> in_double(in.begin(), in.end()), out_double(in.size());
  std::vector<float> out(in.size());
  narrow.compute_gains(in.data(), out.data(), static_cast<int64_t>(in.size()), 2.0);
  wide.compute_gains(in_double.data(), out_double.data(), static_cast<int64_t>(in.size()), 2.0);
  for(size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(out[i], static_cast<float>(out_double[i])) << in[i];
  // The refill calls through the vtable that ExposedFloat's destructor replaces before the curve's own
  // destructor waits for it: let it end first.
  narrow.wait_for_table();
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
  // Entry 0 stands for u = 0, where the curve is 0 even at unity settings; the entries after it
  // are 1 because ratio 1 and color 0 cancel both terms.
  EXPECT_EQ(filter.get_table()[0], 0.0);
  for(uint32_t i = 1; i < filter.get_table_size(); ++i)
    ASSERT_EQ(filter.get_table()[i], 1.0) << i;

  // The first block reads the table: below one step that is entry 0, where the curve gives 1.
  FilterHarness harness(filter, {{0.0001, 0.5}});
  // 0.0001 * 1024 = 0.1024 truncates to entry 0, while 0.5 lands on entry 512.
  EXPECT_EQ(harness.run_all()[0], (std::vector<double>{0.0, 1.0}));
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
  // Each setting needs the others away from their neutral values to show: softness has no effect
  // at ratio 1, and quality none at color 0.
  filter.set_ratio(2);
  filter.set_color(0.5);
  filter.set_quality(0.01);
  filter.wait_for_table();
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Entry 60 is u = 60 / 64 = 0.9375, just below the threshold, where the knee and the bell both
    // matter. The changes add up from case to case, so the value is read afresh each time.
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
  // NaN has its own case for each setter because a guard written as value <= 0 is false for it and
  // would let it through.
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
  // Valid values other than the defaults, so that a refused call that stored its argument or reset
  // a setting would show. The wait ensures that a refill seen later can only come from a refused
  // call.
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
