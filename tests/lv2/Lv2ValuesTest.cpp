// The doubles that control ports' floats stand for.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "lv2/Lv2Values.h"
#include "plugin/Dravelin.h"

// Converts float port values through Lv2Values::plain_of and compares the resulting doubles
// exactly, with no tolerance. The first test walks 1001 evenly spaced values across the range of
// each parameter the plug-in reports, and the second covers floats outside that decimal grid.
TEST(Lv2Values, APortsFloatGivesBackTheDecimalOfEveryParametersPrecision)
{
  const std::unique_ptr<IPlugBase> plug = create_dravelin();
  for(int index = 0; index < plug->n_params(); ++index)
  {
    const IParam& param = *plug->get_param(index);
    SCOPED_TRACE(param.get_name());
    for(int k = 0; k <= 1000; ++k)
    {
      // The value as the host shows it and a user types it.
      char text[64];
      std::snprintf(text, sizeof(text), "%.*f", param.get_display_precision(),
                    param.get_min() + k * (param.get_max() - param.get_min()) / 1000);
      const double typed = std::strtod(text, nullptr);
      ASSERT_EQ(Lv2Values::plain_of(static_cast<float>(typed)), typed) << text;
    }
  }
}

TEST(Lv2Values, AFloatWithoutAShortDecimalIsItsOwnValueAndNonFiniteOnesPass)
{
  const float third = 1.0f / 3.0f;
  EXPECT_EQ(static_cast<float>(Lv2Values::plain_of(third)), third);
  EXPECT_TRUE(std::isnan(Lv2Values::plain_of(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(Lv2Values::plain_of(-std::numeric_limits<float>::infinity()), -std::numeric_limits<double>::infinity());
  // The expected double lies slightly above the largest float, about 3.40282347e38, yet rounds
  // back to it, so plain_of must return the short decimal and not the widened float.
  EXPECT_EQ(Lv2Values::plain_of(std::numeric_limits<float>::max()), 3.4028235e38);
}
