/*
 * Checks the lane evaluations of the expander's curve against compute_gain, the reference. For
 * each usable setting, inputs go chunk by chunk through the pairs form and, where present, the
 * wide form; each fills a gain and a kept mark per lane. The two forms must agree in both, and a
 * kept gain must lie within the evaluation's bound. Lanes left unkept carry no promise about their
 * gain, so they are only counted, and their share on ordinary settings is limited at the end.
 */
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CurveCases.h"
#include "filters/ExpanderCurveLanes.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;
using namespace Sonel::Testing;

TEST(ExpanderCurveLanes, EveryWidthGivesTheSameBitsAndKeepsOrdinaryLanesWithinItsBound)
{
  namespace Lanes = Sonel::ExpanderCurveLanes;
  std::mt19937_64 random(12);
  // The direct path, within its bound of the curve, and the refill's, to the curve's bits (it leaves the whole
  // exponents of ten to the curve too); the share of ordinary lanes each may leave.
  struct Evaluations
  {
    Lanes::Evaluation widths[2];
    double bound;
    int unkept_per_mille;
  };
  const Evaluations evaluations[] = {{{Lanes::direct().pairs, Lanes::direct().wide}, 3e-13, 1},
                                     {{Lanes::exact().pairs, Lanes::exact().wide}, 0, 2}};
  if(Lanes::direct().wide == nullptr)
    std::printf("No wide form built or run here: the pairs form only.\n");
  for(const Evaluations& evaluation : evaluations)
  {
  SCOPED_TRACE(evaluation.bound == 0 ? "the refill's" : "the direct path's");
  const Lanes::Evaluation* widths = evaluation.widths;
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
    // Negative, infinite and NaN inputs are replaced as the direct path would: -1e-6 becomes 0,
    // infinity becomes 3.75, the last of the filter's 16 entries at 4 per unit.
    for(const double x : inputs_for(filter, random))
      inputs.push_back(direct_point(x));
    // Drops the remainder, since each call below reads a full chunk.
    inputs.resize(inputs.size() / Lanes::chunk * Lanes::chunk);
    // Plug-in-like settings on inputs from 60 dB below to 30 dB above the threshold.
    const bool plain = c.ratio <= 100 && c.softness >= 0.0001 && c.softness <= 10 && c.color >= 0 &&
                       c.color <= 0.3 && c.quality <= 1;
    for(size_t start = 0; start < inputs.size(); start += Lanes::chunk)
    {
      double gain[2][Lanes::chunk];
      uint64_t kept[2][Lanes::chunk];
      bool all_kept[2] = {};
      for(int w = 0; w < 2; ++w)
        if(widths[w] != nullptr)
          all_kept[w] = widths[w](inputs.data() + start, 1, gain[w], kept[w], Lanes::chunk, shape);
      bool every_lane = true;
      for(int k = 0; k < Lanes::chunk; ++k)
      {
        const double u = inputs[start + static_cast<size_t>(k)];
        if(widths[1] != nullptr)
        {
          ASSERT_TRUE(same_bits(gain[0][k], gain[1][k]) && kept[0][k] == kept[1][k]) << u;
        }
        const double curve = filter.compute_gain(u);
        every_lane = every_lane && kept[0][k] != 0;
        if(kept[0][k] != 0)
        {
          // With a bound of 0 only equal values pass, zeros of either sign included. Equal
          // infinities need the bit comparison, because their difference is NaN.
          ASSERT_TRUE(same_bits(gain[0][k], curve) || std::fabs(gain[0][k] - curve) <= evaluation.bound * std::fabs(curve))
              << "u " << u << ": " << gain[0][k] << " against " << curve;
        }
        if(plain && u >= 1e-6 && u <= 1e3)
        {
          ++ordinary;
          ordinary_kept += kept[0][k] != 0;
        }
      }
      // The returned flag must be true exactly when no lane of the chunk was left unkept.
      ASSERT_EQ(all_kept[0], every_lane);
      if(widths[1] != nullptr)
      {
        ASSERT_EQ(all_kept[1], every_lane);
      }
    }
  }
  // The curve's own evaluation is the exception on the plug-in's ordinary ground.
  EXPECT_GT(ordinary, 10000);
  // Multiplying before the integer division keeps the allowance from vanishing: of 20000 ordinary
  // lanes, 1 per mille lets 20 go unkept and 2 per mille 40.
  EXPECT_GE(ordinary_kept, ordinary - ordinary * evaluation.unkept_per_mille / 1000);
  }
}
