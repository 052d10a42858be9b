// What the tests of the gain curves share: the settings and inputs that reach every branch of the
// expander's curve, the bounds of its direct path, and the processor's flush-to-zero mode.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filters/GainColoredExpanderFilter.h"
#include "plugin/ScopedFlushDenormals.h"

namespace Sonel::Testing
{
  inline constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
  inline constexpr double inf = std::numeric_limits<double>::infinity();

  using Expander = GainColoredExpanderFilter<double>;


  inline void expect_table_matches_curve(const GainFilter<double>& filter)
  {
    const double precision = filter.get_table_precision();
    for(uint32_t i = 0; i < filter.get_table_size(); ++i)
      ASSERT_EQ(filter.get_table()[i], filter.compute_gain(i / precision)) << "entry " << i;
  }

  inline bool same_bits(double a, double b)
  {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  }

  /// The direct path's promise: the curve's bits, or within 1e-12 of it relative to it.
  inline bool within_bound(double direct, double curve)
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

  struct CurveSettings
  {
    double ratio, softness, color, quality;
  };

  inline void apply(Expander& filter, const CurveSettings& c)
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
  inline std::vector<CurveSettings> settings_table()
  {
    std::vector<CurveSettings> table;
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
  inline std::vector<double> inputs_for(const Expander& filter, std::mt19937_64& random)
  {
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
  inline double direct_point(double x)
  {
    if(x >= 0 && x < std::numeric_limits<double>::infinity())
      return x;
    return x > -0.25 && x < 0 ? 0 : 3.75;
  }
}
