/*
 * Checks how a parameter moves between a plain value, its normalized 0..1 form and its display
 * text. Two helpers build a real or a switch, and the tests compare set_normalized, from_plain,
 * to_normalized and display_for_host with results worked out by hand. Reals keep values between
 * steps while switches round to the step, so several inputs are tried on both. Setting and
 * converting limit a value to the range; the display text does not.
 */
#include "framework/IParam.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{
  IParam make_double(double minimum, double maximum, double step, double shape = 1.0, double default_value = 0.0)
  {
    IParam param;
    // init_double takes the default before the range, while this helper puts it last so that most
    // callers can leave it out. The 0.0 it then passes may lie outside the range, as with a
    // minimum of 5.
    param.init_double("p", default_value, minimum, maximum, step, "ms", shape);
    return param;
  }

  IParam make_bool(bool default_value)
  {
    IParam param;
    param.init_bool("switch", default_value);
    return param;
  }
}

TEST(IParam, InitDoubleStoresRangeAndDerivesPrecision)
{
  struct Case { double step; int precision; };
  // The precision is the number of decimals the step needs: 0.07 needs two and 0.5 one. A step of
  // 1e-7 would need seven, but the precision stops at six.
  for(const Case& c : {Case{1.0, 0}, Case{0.1, 1}, Case{0.01, 2}, Case{0.07, 2}, Case{0.5, 1}, Case{1e-7, 6}})
  {
    IParam param = make_double(0, 100, c.step);
    EXPECT_EQ(param.get_display_precision(), c.precision) << "step " << c.step;
  }

  IParam param;
  param.init_double("Attack ch1", 10, 1, 100, 0.1, "ms", 2);
  EXPECT_EQ(param.get_type(), IParam::Type::real);
  EXPECT_EQ(param.get_name(), "Attack ch1");
  EXPECT_EQ(param.get_label(), "ms");
  EXPECT_EQ(param.get(), 10.0);
  EXPECT_EQ(param.get_default(), 10.0);
  EXPECT_EQ(param.get_min(), 1.0);
  EXPECT_EQ(param.get_max(), 100.0);
  EXPECT_EQ(param.get_shape(), 2.0);
  EXPECT_TRUE(param.get_display_texts().empty());
}

TEST(IParam, InitDoubleRaisesEmptyRangeAndKeepsShapeOneForZero)
{
  // A maximum not above the minimum becomes minimum + step, so the range never has zero width to
  // divide by: 0 + 1 = 1 here, and 5 + 0.5 = 5.5 for the inverted one.
  IParam empty_range = make_double(0, 0, 1);
  EXPECT_EQ(empty_range.get_max(), 1.0);
  IParam inverted = make_double(5, 2, 0.5);
  EXPECT_EQ(inverted.get_max(), 5.5);
  // The shape is an exponent; zero would send any normalized value to the maximum, since x to the
  // power 0 is 1.
  IParam flat = make_double(0, 10, 1, 0.0);
  EXPECT_EQ(flat.get_shape(), 1.0);
}

TEST(IParam, InitBoolIsAnOnOffList)
{
  IParam on = make_bool(true);
  EXPECT_EQ(on.get_type(), IParam::Type::boolean);
  EXPECT_EQ(on.get(), 1.0);
  EXPECT_EQ(on.get_min(), 0.0);
  EXPECT_EQ(on.get_max(), 1.0);
  EXPECT_EQ(on.get_step(), 1.0);
  EXPECT_EQ(on.get_label(), "");
  ASSERT_EQ(on.get_display_texts().size(), 2u);
  EXPECT_STREQ(on.get_display_text(0), "off");
  EXPECT_STREQ(on.get_display_text(1), "on");
  EXPECT_EQ(on.get_display_text(2), nullptr);
  EXPECT_EQ(make_bool(false).get(), 0.0);
}

TEST(IParam, SetNormalizedFollowsShapeStepAndRange)
{
  struct Case { double minimum, maximum, step, shape; bool is_bool; double normalized, expected; };
  // The plain value is minimum + (maximum - minimum) * normalized^shape: 100 * 0.5^2 = 25 in the
  // first row. The limit to 0..1 has to come before the power: -0.5 squared is 0.25, which would
  // give 1 + 99 * 0.25 = 25.75 instead of the minimum 1.
  const Case cases[] = {
    {0, 100, 0.1, 2, false, 0.5, 25.0},            // shape 2, no step rounding for doubles
    {0, 100, 0.1, 2, false, 0.3, 100 * 0.3 * 0.3},
    {0, 100, 0.1, 1, false, 0.12345, 12.345},      // doubles keep values between steps
    {-40, 0, 0.1, 1, false, 0.25, -30.0},
    {0, 1, 1, 1, true, 0.49, 0.0},                 // bools round to the step
    {0, 1, 1, 1, true, 0.5, 1.0},
    {0, 100, 0.1, 2, false, 1.5, 100.0},           // above 1: maximum
    {0.01, 0.2, 0.01, 1, false, -0.5, 0.01},       // below 0: minimum, so no filter setter sees less
    {1, 100, 0.1, 2, false, -0.5, 1.0},            // even shape must not fold a negative back into range
    {0, 1, 0.01, 1, false, -std::numeric_limits<double>::infinity(), 0.0},
    {0, 1, 0.01, 1, false, std::numeric_limits<double>::infinity(), 1.0},
  };
  for(const Case& c : cases)
  {
    IParam param;
    if(c.is_bool)
      param.init_bool("b", false);
    else
      param.init_double("d", c.minimum, c.minimum, c.maximum, c.step, "", c.shape);
    param.set_normalized(c.normalized);
    EXPECT_DOUBLE_EQ(param.get(), c.expected) << "normalized " << c.normalized;
  }
}

TEST(IParam, SetNormalizedIgnoresNaN)
{
  // 0.25 is neither bound, so a NaN that got limited to 0 or 1 would show as a change.
  IParam param = make_double(0, 1, 0.01, 1, 0.25);
  param.set_normalized(std::nan(""));
  EXPECT_EQ(param.get(), 0.25);
  IParam toggle = make_bool(true);
  toggle.set_normalized(std::nan(""));
  EXPECT_EQ(toggle.get(), 1.0);
}

TEST(IParam, FromPlainRoundsAllButRealsToTheStepAndLimitsToTheRange)
{
  // The value 10 lies inside the range, which tells the answer to NaN apart from either bound.
  const IParam shaped = make_double(0, 100, 0.1, 2, 10);
  EXPECT_EQ(shaped.from_plain(12.345), 12.345);  // no shape, no rounding between steps
  EXPECT_EQ(shaped.from_plain(-3), 0.0);
  EXPECT_EQ(shaped.from_plain(150), 100.0);
  EXPECT_EQ(shaped.from_plain(std::nan("")), 10.0);
  const IParam toggle = make_bool(false);
  EXPECT_EQ(toggle.from_plain(0.49), 0.0);
  EXPECT_EQ(toggle.from_plain(0.5), 1.0);
  EXPECT_EQ(toggle.from_plain(7), 1.0);
}

TEST(IParam, ToNormalizedInvertsShapeAndClamps)
{
  // The inverse takes the root after limiting the plain value: 0.5 sets 25, and sqrt(25 / 100) is
  // 0.5 again; 64 gives sqrt(0.64) = 0.8.
  IParam param = make_double(0, 100, 0.1, 2);
  param.set_normalized(0.5);
  EXPECT_DOUBLE_EQ(param.get_normalized(), 0.5);
  EXPECT_EQ(param.to_normalized(100), 1.0);
  EXPECT_EQ(param.to_normalized(150), 1.0);
  EXPECT_EQ(param.to_normalized(-3), 0.0);
  EXPECT_DOUBLE_EQ(param.to_normalized(64), 0.8);
}

TEST(IParam, DisplayForHost)
{
  struct Case { IParam param; double x; bool normalized; bool texts; const char* expected; };
  // The cases below hold copies of these parameters, so the negation must be set before the array
  // is built.
  IParam negated = make_double(-10, 10, 0.1);
  negated.set_negate_display(true);
  IParam negated_switch = make_bool(false);
  negated_switch.set_negate_display(true);
  // Decimals follow the step's precision, and with none the value is truncated toward zero, so
  // -2.7 reads -2. A switch picks its text the same way: 0.7 reads "off" although from_plain would
  // round it to 1. The last two rows exceed a 32-bit int, whose maximum is 2147483647.
  const Case cases[] = {
    {make_double(0, 10, 0.01), 3.14159, false, true, "3.14"},
    {make_double(-10, 10, 1), -2.7, false, true, "-2"},
    {make_double(0, 100, 0.1, 2), 0.5, true, true, "25.0"},     // normalized: through the shape
    {make_double(0, 100, 1), 1.5, true, true, "150"},           // normalized: no clamp
    {make_bool(false), 0.0, false, true, "off"},
    {make_bool(false), 1.0, false, true, "on"},
    {make_bool(false), 0.7, false, true, "off"},                // text of the truncated value
    {make_bool(false), 1.0, true, true, "on"},
    {make_bool(false), 1.0, false, false, "1"},                 // texts not wanted
    {make_bool(false), 5.0, false, true, "5"},                  // no text for 5
    {negated, 2.5, false, true, "-2.5"},
    {negated_switch, 1.0, false, true, "on"},                   // texts come before the negation
    {make_double(0, 1, 1), 3e9, false, true, "3000000000"},      // beyond int: still the truncated value
    {make_double(0, 1, 1), -3.7e9, false, true, "-3700000000"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(c.param.display_for_host(c.x, c.normalized, c.texts), c.expected) << "x " << c.x;
}

TEST(IParam, NamesAreBoundedToTheirField)
{
  IParam param;
  // Both texts are longer than 31 characters and are cut to that length, not refused.
  param.init_double("a name far longer than thirty-one characters", 0, 0, 1, 0.1, "a label longer than thirty-one chars");
  EXPECT_EQ(param.get_name().size(), 31u);
  EXPECT_EQ(param.get_label().size(), 31u);
}
