#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Detectors.h"

using namespace Sonel;
using namespace Sonel::Testing;

TEST(DetectorPair, FusedSectionsGiveTheBitsOfTheFiltersApart)
{
  {
    SCOPED_TRACE("double");
    expect_fused_equals_apart<double>(2);
  }
  {
    SCOPED_TRACE("float");
    expect_fused_equals_apart<float>(2);
  }
}

TEST(DetectorPair, RefillingCurvesAreEvaluatedDirectlyBetweenTheFusedRecursions)
{
  // A held refill keeps its curve on the direct path until let go. Between table entries the
  // direct path differs from the table: a table read where the curve should have been evaluated
  // would show.
  using Sections = Detectors<double, SmallHeldCurve>;
  const auto hold = [](Sections& d, int s) {
    d.curve[s].hold();
    d.curve[s].set_ratio(3);
    d.curve[s].wait_until_worker_held();
  };
  const auto release = [](Sections& d, int s) {
    d.curve[s].open();
    d.curve[s].wait_for_table();
  };
  const std::vector<double> input = awkward_input(600);
  for(const std::vector<int>& held : std::vector<std::vector<int>>{{0}, {1}, {0, 1}})
  {
    for(const Reads reads : {Reads::members, Reads::ends})
    {
      SCOPED_TRACE(testing::PrintToString(held) + (reads == Reads::members ? " every member read" : " the ends read"));
      Sections fused(input, 2, reads);
      Sections apart(input, 0, reads);
      for(const int s : held)
      {
        hold(fused, s);
        hold(apart, s);
      }
      EXPECT_TRUE(same_bits(fused.block(300), apart.block(300)));
      for(const int s : held)
      {
        release(fused, s);
        release(apart, s);
      }
      EXPECT_TRUE(same_bits(fused.block(300), apart.block(300)));
    }
  }
}
