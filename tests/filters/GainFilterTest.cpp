#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "core/Math.h"
#include "FilterHarness.h"
#include "plugin/ScopedFlushDenormals.h"
#include "HeldCurve.h"
#include "filters/ExpanderCurveLanes.h"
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

  bool same_bits(double a, double b)
  {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  }

  /// The direct path's promise: the curve's bits, or within 1e-12 of it relative to it.
  bool within_bound(double direct, double curve)
  {
    return same_bits(direct, curve) || std::fabs(direct - curve) <= 1e-12 * std::fabs(curve);
  }

  /// Subnormal results and arguments taken as 0 while it lives, as on the plug-in's audio thread.
  class FlushSubnormals
  {
  public:
    explicit FlushSubnormals(bool on)
    {
      if(on)
        flush.emplace();
    }

  private:
    std::optional<ScopedFlushDenormals> flush;
  };

  /// Its direct path callable without a refill running.
  class ExposedExpander final : public Expander
  {
  public:
    using Expander::Expander;
    using Expander::compute_gains;
  };

  struct CurveSettings
  {
    double ratio, softness, color, quality;
  };

  void apply(Expander& filter, const CurveSettings& c)
  {
    filter.set_ratio(c.ratio);
    filter.set_softness(c.softness);
    filter.set_color(c.color);
    if(c.quality != 0)
      filter.set_quality(c.quality);
  }

  /// Every combination of settings from the plug-in's range and beyond: ratios below and above 1 up to
  /// extreme ones, softnesses from almost none to infinite, colors that lift, that cancel the gain, tiny,
  /// huge and non-finite ones, and qualities from the default 0 to infinite.
  std::vector<CurveSettings> settings_table()
  {
    std::vector<CurveSettings> table;
    const double inf = std::numeric_limits<double>::infinity();
    for(const double ratio : {0.1, 0.5, 1.0, 1.5, 4.0, 20.0, 100.0, 1000.0})
      for(const double softness : {1e-300, 0.0001, 0.1, 10.0, 1e6, inf})
        for(const double color : {0.0, -0.0, 0.3, -0.5, -1.0, -2.0, 1e-10, 1e300, inf, std::numeric_limits<double>::quiet_NaN()})
          for(const double quality : {0.0, 0.001, 0.05, 1.0, 1000.0, inf})
            table.push_back({ratio, softness, color, quality});
    return table;
  }

  /// Normalised inputs for a curve: random over every binade, subnormal, tiny and huge ones, around the
  /// threshold, 0 and the inputs the direct path maps elsewhere, and both sides of every zero crossing
  /// of the gain (a negative color cancelling the expander's term), found by bisection.
  std::vector<double> inputs_for(const Expander& filter, std::mt19937_64& random)
  {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> inputs = {0, -0.0, 5e-324, 1e-310, 0x1p-1022, 0x1.0000000000001p-1022, 1e-300, 1e-30,
                                  0.999999999999, 1, 1.0000000000000002, 0.9999999999999999, 1.000001,
                                  1e30, 1e300, std::numeric_limits<double>::max(), inf, -inf, -1, -1e-6,
                                  std::numeric_limits<double>::quiet_NaN()};
    std::uniform_real_distribution<double> binade(-1074, 1024), near(-6, 6);
    for(int n = 0; n < 300; ++n)
      inputs.push_back(std::exp2(binade(random)));
    for(int n = 0; n < 200; ++n)
      inputs.push_back(std::exp2(near(random)));
    double previous_u = 1e-4, previous = filter.compute_gain(previous_u);
    for(int n = 1; n <= 400; ++n)
    {
      const double u = 1e-4 * std::pow(10.0, n / 50.0);
      const double gain = filter.compute_gain(u);
      if((gain < 0) != (previous < 0))
      {
        double low = previous_u, high = u;
        for(int step = 0; step < 100 && std::nextafter(low, high) != high; ++step)
        {
          const double middle = 0.5 * (low + high);
          ((filter.compute_gain(middle) < 0) == (previous < 0) ? low : high) = middle;
        }
        for(double x = low, k = 0; k < 8; ++k, x = std::nextafter(x, 0.0))
          inputs.push_back(x);
        for(double x = high, k = 0; k < 8; ++k, x = std::nextafter(x, inf))
          inputs.push_back(x);
      }
      previous_u = u;
      previous = gain;
    }
    return inputs;
  }

  /// Where the direct path of a filter of 16 entries at 4 per unit reads for an input (the table path's
  /// point for those it cannot index).
  double direct_point(double x)
  {
    if(x >= 0 && x < std::numeric_limits<double>::infinity())
      return x;
    return x > -0.25 && x < 0 ? 0 : 3.75;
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
  // and the direct path of a block, while the refill runs, against the curve.
  const auto formula = [](double u, double ratio, double softness, double color, double quality) {
    if(u == 0)
      return 0.0;
    const double y = Sonel::Math::log10(u) * -10;
    const double y2 = y * y;
    const double knee = std::sqrt(softness + y2);
    const double e = (ratio - 1) * ((knee + y) / -40);
    return Sonel::Math::exp10(e) + color * Sonel::Math::exp(-(quality * y2));
  };
  const auto same = same_bits;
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
  // The direct path, in lanes and the rest one by one: the curve (within its bound) for every ordinary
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
          ASSERT_TRUE(within_bound(out[i], filter.compute_gain(u))) << block[i];
        }
      }
      filter.wait_for_table();
    }
  }
}

TEST(GainColoredExpanderFilter, DirectPathIsWithinTheBoundOfTheCurveForEverySettingAndInput)
{
  std::mt19937_64 random(11);
  // Also as the plug-in runs it, with subnormals flushed to 0 (the curve then evaluated the same way).
  for(const bool flush : {false, true})
  for(const CurveSettings& c : settings_table())
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " softness " << c.softness << " color " << c.color
                                    << " quality " << c.quality << (flush ? " flushing subnormals" : ""));
    const FlushSubnormals flushing(flush);
    ExposedExpander filter(1, 16, 4);
    apply(filter, c);
    const std::vector<double> inputs = inputs_for(filter, random);
    std::vector<double> out(inputs.size());
    filter.compute_gains(inputs.data(), out.data(), static_cast<int64_t>(inputs.size()), 1.0);
    for(size_t i = 0; i < inputs.size(); ++i)
    {
      const double curve = filter.compute_gain(direct_point(inputs[i]));
      ASSERT_TRUE(within_bound(out[i], curve)) << "u " << inputs[i] << ": " << out[i] << " against " << curve;
    }
  }
}

TEST(GainColoredExpanderFilter, DirectPathInFloatRoundsTheDoublePath)
{
  class ExposedFloat final : public GainColoredExpanderFilter<float>
  {
  public:
    using GainColoredExpanderFilter<float>::GainColoredExpanderFilter;
    using GainColoredExpanderFilter<float>::compute_gains;
  };
  ExposedFloat narrow(1, 16, 4);
  ExposedExpander wide(1, 16, 4);
  apply(wide, {4, 0.1, -0.5, 0.05});
  narrow.set_ratio(4);
  narrow.set_softness(0.1);
  narrow.set_color(-0.5);
  narrow.set_quality(0.05);
  std::vector<float> in;
  for(int n = 0; n < 999; ++n)
    in.push_back(static_cast<float>(std::pow(10.0, n / 100.0 - 5)));
  std::vector<double> in_double(in.begin(), in.end()), out_double(in.size());
  std::vector<float> out(in.size());
  narrow.compute_gains(in.data(), out.data(), static_cast<int64_t>(in.size()), 2.0);
  wide.compute_gains(in_double.data(), out_double.data(), static_cast<int64_t>(in.size()), 2.0);
  for(size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(out[i], static_cast<float>(out_double[i])) << in[i];
}

TEST(ExpanderCurveLanes, EveryWidthGivesTheSameBitsAndKeepsOrdinaryLanesWithinItsBound)
{
  namespace Lanes = Sonel::ExpanderCurveLanes;
  std::mt19937_64 random(12);
  const Lanes::Evaluation widths[] = {Lanes::pairs(), Lanes::quads()};
  if(widths[1] == nullptr)
    std::printf("Four lanes not built or not supported here: two only.\n");
  int ordinary = 0, ordinary_kept = 0;
  for(const CurveSettings& c : settings_table())
  {
    // The filter takes these on its plain path.
    const bool flat = c.ratio == 1 && c.color == 0 && std::isfinite(c.softness) && std::isfinite(c.quality);
    if(flat || !std::isfinite(c.color))
      continue;
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " softness " << c.softness << " color " << c.color
                                    << " quality " << c.quality);
    Expander filter(1, 16, 4);
    apply(filter, c);
    const Lanes::Shape shape{c.ratio, c.softness, c.color, c.quality, c.ratio == 1 && std::isfinite(c.softness), c.color != 0};
    std::vector<double> inputs;
    for(const double x : inputs_for(filter, random))
      inputs.push_back(direct_point(x));
    inputs.resize(inputs.size() / Lanes::chunk * Lanes::chunk);
    // Plug-in-like settings on inputs from 60 dB below to 30 dB above the threshold.
    const bool plain = c.ratio <= 100 && c.softness >= 0.0001 && c.softness <= 10 && c.color >= 0 &&
                       c.color <= 0.3 && c.quality <= 1;
    for(size_t start = 0; start < inputs.size(); start += Lanes::chunk)
    {
      double gain[2][Lanes::chunk];
      uint64_t kept[2][Lanes::chunk];
      for(int w = 0; w < 2; ++w)
        if(widths[w] != nullptr)
          widths[w](inputs.data() + start, gain[w], kept[w], Lanes::chunk, shape);
      for(int k = 0; k < Lanes::chunk; ++k)
      {
        const double u = inputs[start + static_cast<size_t>(k)];
        if(widths[1] != nullptr)
        {
          ASSERT_TRUE(same_bits(gain[0][k], gain[1][k]) && kept[0][k] == kept[1][k]) << u;
        }
        const double curve = filter.compute_gain(u);
        if(kept[0][k] != 0)
        {
          ASSERT_TRUE(same_bits(gain[0][k], curve) || std::fabs(gain[0][k] - curve) <= 3e-13 * std::fabs(curve))
              << "u " << u << ": " << gain[0][k] << " against " << curve;
        }
        if(plain && u >= 1e-6 && u <= 1e3)
        {
          ++ordinary;
          ordinary_kept += kept[0][k] != 0;
        }
      }
    }
  }
  // The curve's own evaluation is the exception on the plug-in's ordinary ground.
  EXPECT_GT(ordinary, 10000);
  EXPECT_GE(ordinary_kept, ordinary - ordinary / 1000);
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
