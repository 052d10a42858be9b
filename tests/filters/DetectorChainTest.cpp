/*
 * Runs two detector sections, the first fused into one chain, against the same filters unfused, in
 * both sample types.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Detectors.h"

using namespace Sonel;
using namespace Sonel::Testing;

TEST(DetectorChain, FusedSectionGivesTheBitsOfTheFiltersApart)
{
  {
    SCOPED_TRACE("double");
    expect_fused_equals_apart<double>(1);
  }
  {
    SCOPED_TRACE("float");
    expect_fused_equals_apart<float>(1);
  }
}
