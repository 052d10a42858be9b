// The host parameters, their conversions and texts, and the unit and program-list answers.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace DravelinParams;

namespace
{
  // Copies one character at a time and keeps only the low eight bits, which is enough for the
  // ASCII names compared here. The text must end in a zero, since that is the only stop.
  std::string narrow(const TChar* text)
  {
    std::string out;
    for(; *text != 0; ++text)
      out.push_back(static_cast<char>(*text));
    return out;
  }

  // What one parameter must report to the host. The row's position in the table is the parameter's
  // ID, so the ID is not a field.
  struct Expected
  {
    const char* title;  // nullptr: the implementer's choice, only required to be there
    // True for a two-state parameter: step count 1 and the list flag. False expects step count 0
    // and automation as the only flag.
    bool list;
    // Plain values, not normalized ones; the test reaches them by converting the reported default
    // and the ends 0 and 1.
    double default_value, minimum, maximum;
    const char* units;
  };

  // Rows stand in ID order, so inserting or moving one shifts every check after it. The two
  // channel sections are not copies of each other: RMS starts at 0 in the first and at 1 in the
  // second.
  const Expected expected_params[count] = {
    {"Middle/Side processing", true, 0, 0, 1, ""},
    {"Link channels", true, 0, 0, 1, ""},
    {"Enable Channel 1", true, 1, 0, 1, ""},
    {"Enable Channel 2", true, 1, 0, 1, ""},
    {"RMS ch1", false, 10, 0, 100, "ms"},
    {"Attack ch1", false, 10, 1, 100, "ms"},
    {"Release ch1", false, 10, 1, 100, "ms"},
    {"Threshold ch1", false, 0, -40, 0, "dB"},
    {"Ratio ch1", false, 2, 0.1, 100, "-"},
    {"Softness ch1", false, -2, -4, 0, "-"},
    {"Color ch1", false, 0, -0.5, 0.5, "-"},
    {"Quality ch1", false, 0.1, 0.01, 0.2, "-"},
    {"Makeup Gain ch1", false, 0, 0, 40, "-"},
    {"RMS ch2", false, 10, 1, 100, "ms"},
    {"Attack ch2", false, 10, 1, 100, "ms"},
    {"Release ch2", false, 10, 1, 100, "ms"},
    {"Threshold ch2", false, 0, -40, 0, "dB"},
    {"Ratio ch2", false, 2, 0.1, 100, "-"},
    {"Softness ch2", false, -2, -4, 0, "-"},
    {"Color ch2", false, 0, -0.5, 0.5, "-"},
    {"Quality ch2", false, 0.1, 0.01, 0.2, "-"},
    {"Makeup Gain ch2", false, 0, 0, 40, "-"},
    {nullptr, true, 0, 0, 1, ""},
    {"Dry/Wet", false, 1, 0, 1, "-"},
  };
}

TEST(HostParameters, RegistersPresetBypassAndTheTwentyFourInOrder)
{
  // The module is loaded once and shared, but each test makes its own plug-in instance, so values
  // set in one test do not reach another. Unlike `Instance`, nothing here sets up processing or
  // runs audio.
  Vst3Host::Plugin plugin(module());
  const std::vector<Vst3Host::ParameterInfo> params = plugin.parameters();
  // Two host-side parameters plus the 24 of the table. This has to be an ASSERT, because the lines
  // below index the vector.
  ASSERT_EQ(params.size(), 26u);

  // The IDs are spelled out as literals instead of using `preset_id` and `bypass_id`, so that
  // changing the constant makes the test fail.
  EXPECT_EQ(params[0].id, 0x70727374u);
  EXPECT_EQ(params[0].title, "Preset");
  EXPECT_EQ(params[0].units, "");
  EXPECT_EQ(params[0].step_count, 2);  // steps between the three presets
  EXPECT_EQ(params[0].default_normalized, 0.0);
  // Flags are compared as a whole, so an additional flag fails as well as a missing one.
  EXPECT_EQ(params[0].flags, ParameterInfo::kIsProgramChange);

  EXPECT_EQ(params[1].id, 0x62706173u);
  EXPECT_EQ(params[1].title, "Bypass");
  EXPECT_EQ(params[1].step_count, 1);
  EXPECT_EQ(params[1].default_normalized, 0.0);
  EXPECT_EQ(params[1].flags, 0x10009);

  for(int index = 0; index < count; ++index)
  {
    // Preset and bypass take indices 0 and 1, so ID 0 is at index 2 and ID 23 at index 25.
    const Vst3Host::ParameterInfo& info = params[static_cast<size_t>(index + 2)];
    const Expected& e = expected_params[index];
    SCOPED_TRACE(info.title);
    EXPECT_EQ(info.id, static_cast<ParamID>(index));
    // The side-chain row has no fixed title, and a std::string must not be compared with a null
    // pointer.
    if(e.title != nullptr)
      EXPECT_EQ(info.title, e.title);
    else
      EXPECT_FALSE(info.title.empty());
    EXPECT_EQ(info.units, e.units);
    EXPECT_EQ(info.unit_id, kRootUnitId);
    EXPECT_EQ(info.step_count, e.list ? 1 : 0);
    EXPECT_EQ(info.flags, e.list ? ParameterInfo::kCanAutomate | ParameterInfo::kIsList : ParameterInfo::kCanAutomate);
    // A host's reset to default gives the declared default, switches declared on included.
    EXPECT_NEAR(plugin.normalized_to_plain(info.id, info.default_normalized), e.default_value, 1e-12);
    EXPECT_EQ(plugin.normalized_to_plain(info.id, 0.0), e.list ? 0.0 : e.minimum);
    // The top end allows a few units in the last place, because scaling by the range and adding
    // the minimum may round; the bottom end above has to be exact.
    EXPECT_DOUBLE_EQ(plugin.normalized_to_plain(info.id, 1.0), e.list ? 1.0 : e.maximum);
  }
}

TEST(HostParameters, ConvertsWithTheParametersShape)
{
  Vst3Host::Plugin plugin(module());
  // "RMS ch1": 0 to 100 ms, shape 2.
  EXPECT_EQ(plugin.set_normalized(rms_ch1, 0.5), kResultOk);
  EXPECT_DOUBLE_EQ(plugin.get_normalized(rms_ch1), 0.5);
  // With shape 2 the plain value is 100 * 0.5^2 = 25, and the way back is sqrt(25 / 100) = 0.5.
  // Plain values above the maximum, such as 150, give 1.
  EXPECT_DOUBLE_EQ(plugin.plain_to_normalized(rms_ch1, 25.0), 0.5);
  EXPECT_EQ(plugin.plain_to_normalized(rms_ch1, 100.0), 1.0);
  EXPECT_EQ(plugin.plain_to_normalized(rms_ch1, 150.0), 1.0);
  EXPECT_DOUBLE_EQ(plugin.normalized_to_plain(rms_ch1, 0.5), 25.0);

  // Two-state parameters round to their step.
  plugin.set_normalized(link_channels, 0.49);
  // The halfway point belongs to the upper state: 0.49 gives off, 0.5 gives on.
  EXPECT_EQ(plugin.get_normalized(link_channels), 0.0);
  plugin.set_normalized(link_channels, 0.5);
  EXPECT_EQ(plugin.get_normalized(link_channels), 1.0);

  // Host values outside [0, 1] count as the nearer end; NaN changes nothing.
  plugin.set_normalized(dry_wet_mix, 0.3);
  plugin.set_normalized(dry_wet_mix, std::nan(""));
  // 0.3 was stored first because it is neither an end nor the default of 1, so a NaN that reset or
  // clamped the value would show.
  EXPECT_DOUBLE_EQ(plugin.get_normalized(dry_wet_mix), 0.3);
  plugin.set_normalized(dry_wet_mix, -0.5);
  EXPECT_EQ(plugin.get_normalized(dry_wet_mix), 0.0);
  plugin.set_normalized(quality_ch1, 1.5);
  EXPECT_EQ(plugin.get_normalized(quality_ch1), 1.0);
}

// What a host shows and automates through normalizedParamToPlain is what set_normalized stores, and
// the two conversions undo each other to the step.
TEST(HostParameters, ConversionsAgreeWithTheStoredValuesForAllParameters)
{
  Vst3Host::Plugin plugin(module());
  for(int index = 0; index < count; ++index)
  {
    const auto id = static_cast<ParamID>(index);
    // `parameter_info` takes the position in the list, hence the offset of 2, while the
    // conversions and `set_normalized` take the ID.
    const bool list = plugin.parameter_info(index + 2).step_count > 0;
    // 41 points in steps of 0.025, which include both ends and the exact switching point 0.5.
    for(int step = 0; step <= 40; ++step)
    {
      const double normalized = step / 40.0;
      SCOPED_TRACE(testing::Message() << plugin.parameter_info(index + 2).title << " at " << normalized);
      const double plain = plugin.normalized_to_plain(id, normalized);
      ASSERT_EQ(plugin.set_normalized(id, normalized), kResultOk);
      // The state holds the plain values in ID order as doubles. Exact equality means that the
      // conversion shown to the host and the one behind the stored value must agree to the last
      // bit.
      EXPECT_EQ(plain, state_values(plugin.get_state())[static_cast<size_t>(index)]);
      const double back = plugin.plain_to_normalized(id, plain);
      // The tolerance is relative above 1 and absolute below: 1e-10 for a plain value of 100,
      // 1e-12 for 0.1.
      EXPECT_NEAR(plugin.normalized_to_plain(id, back), plain, 1e-12 * std::fmax(1.0, std::fabs(plain)));
      // Two-state parameters lose the position between their steps, for example 0.3 comes back as
      // 0, so only continuous ones must return the normalized value they started from.
      if(!list)
      {
        EXPECT_NEAR(back, normalized, 1e-12);
      }
    }
  }
}

// Hosts may pass anything; the SDK's list objects would convert it to int (undefined for NaN, ±inf
// and huge values). Every answer stays finite, and every normalized answer within [0, 1].
TEST(HostParameters, HostileValuesGiveFiniteAnswers)
{
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double values[] = {std::nan(""), inf, -inf, 1e9, -1e9, 1e308, -0.5, 1.5};
  const char* texts[] = {"nan", "inf", "-inf", "1e308", "-1e308", "25", "-3", "0.5", "on", "x", ""};
  Vst3Host::Plugin plugin(module());
  const std::vector<Vst3Host::ParameterInfo> registered = plugin.parameters();
  for(const Vst3Host::ParameterInfo& info : registered)
    EXPECT_TRUE(info.default_normalized >= 0.0 && info.default_normalized <= 1.0) << info.title;
  // 24 is the first ID past the table and 1000 one far outside; both must answer finitely too.
  std::vector<ParamID> ids = {preset_id, bypass_id, 24, 1000};
  for(ParamID id = 0; id < ParamID(count); ++id)
    ids.push_back(id);
  for(ParamID id : ids)
  {
    const bool in_range = id < ParamID(count);
    for(double value : values)
    {
      SCOPED_TRACE(testing::Message() << "ID " << id << ", value " << value);
      const double plain = plugin.normalized_to_plain(id, value);
      EXPECT_TRUE(std::isfinite(plain));
      // The range is required only of the table's parameters. Other IDs hand a plain value back as
      // it came, as the next test shows with 3.5.
      if(in_range)
      {
        EXPECT_GE(plain, plugin.normalized_to_plain(id, 0.0));
        EXPECT_LE(plain, plugin.normalized_to_plain(id, 1.0));
        const double normalized = plugin.plain_to_normalized(id, value);
        // Written as two comparisons joined by &&, so NaN fails as well.
        EXPECT_TRUE(normalized >= 0.0 && normalized <= 1.0) << normalized;
      }
    }
    for(const char* text : texts)
    {
      SCOPED_TRACE(testing::Message() << "ID " << id << ", text \"" << text << "\"");
      // Reset for each text, so that a refusal which still wrote something is noticed.
      ParamValue normalized = 0.25;
      if(plugin.param_value_by_string(id, text, normalized) == kResultOk)
      {
        EXPECT_TRUE(normalized >= 0.0 && normalized <= 1.0) << normalized;
      }
      else
      {
        EXPECT_EQ(normalized, 0.25);  // a refusal writes nothing
      }
    }
    const double current = plugin.get_normalized(id);
    EXPECT_TRUE(current >= 0.0 && current <= 1.0) << current;
  }
}

TEST(HostParameters, IdsOutsideTheTwentyFourAreNeutral)
{
  Vst3Host::Plugin plugin(module());
  for(ParamID id : {ParamID(24), ParamID(1000), preset_id, bypass_id})
  {
    SCOPED_TRACE(id);
    if(id != preset_id && id != bypass_id)
    {
      EXPECT_EQ(plugin.set_normalized(id, 1.0), kResultFalse);
    }
    EXPECT_EQ(plugin.get_normalized(id), 0.0);  // the preset is preset 0, the bypass off
    std::string text = "unchanged";
    EXPECT_EQ(plugin.param_string(id, 0.5, text), kResultFalse);
    // 3.5 lies outside [0, 1], so getting it back shows that these IDs are neither scaled nor
    // clamped.
    EXPECT_EQ(plugin.plain_to_normalized(id, 3.5), 3.5);
  }
  EXPECT_EQ(plugin.normalized_to_plain(1000, 0.25), 0.25);
}

TEST(HostParameters, DisplayTexts)
{
  struct Case
  {
    ParamID id;
    double normalized;
    const char* text;
  };
  // The number of decimals depends on the parameter: colour and quality show two, the others one.
  // Softness at 0.25 is not linear, which would give -3.0; a shape of 2 gives -4 + 4 * 0.25^2 =
  // -3.75, shown as -3.8.
  const Case cases[] = {
    {middle_side, 0.0, "off"},       {middle_side, 1.0, "on"},          {sidechain, 1.0, "on"},
    {threshold_ch1, 0.5, "-20.0"},   {rms_ch1, 0.5, "25.0"},            {color_ch1, 1.0, "0.50"},
    {quality_ch2, 0.0, "0.01"},      {makeup_ch1, 1.0, "40.0"},         {softness_ch1, 0.25, "-3.8"},
  };
  Vst3Host::Plugin plugin(module());
  for(const Case& c : cases)
  {
    std::string text;
    EXPECT_EQ(plugin.param_string(c.id, c.normalized, text), kResultOk);
    EXPECT_EQ(text, c.text) << c.id << " at " << c.normalized;
  }
  // The list parameters carry their strings in the SDK object too.
  ParamValue value = -1;
  EXPECT_EQ(plugin.param_value_by_string(middle_side, "on", value), kResultOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(plugin.param_value_by_string(bypass_id, "on", value), kResultOk);
  EXPECT_EQ(value, 1.0);
  // Typed numbers are plain values in the parameter's unit, through its shape.
  EXPECT_EQ(plugin.param_value_by_string(rms_ch1, "25", value), kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_EQ(plugin.param_value_by_string(threshold_ch1, "-10 dB", value), kResultOk);
  // (-10 + 40) / 40 = 0.75; the unit typed after the number does not prevent parsing.
  EXPECT_DOUBLE_EQ(value, 0.75);
  EXPECT_EQ(plugin.param_value_by_string(ratio_ch1, "200", value), kResultOk);
  // 200 is above the maximum ratio of 100, so it is accepted as the upper end instead of being
  // refused.
  EXPECT_EQ(value, 1.0);
}

TEST(HostParameters, UnitAndProgramListAnswers)
{
  Vst3Host::Plugin plugin(module());
  IUnitInfo* units = plugin.unit_info();
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->getUnitCount(), 1);
  UnitInfo root{};
  ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
  EXPECT_EQ(root.id, kRootUnitId);
  EXPECT_EQ(root.parentUnitId, kNoParentUnitId);
  // The same number as the preset parameter's ID in the registration test; the two must change
  // together.
  EXPECT_EQ(root.programListId, 0x70727374);
  EXPECT_EQ(narrow(root.name), "Root Unit");
  EXPECT_EQ(units->getUnitInfo(1, root), kResultFalse);
  EXPECT_EQ(units->getSelectedUnit(), kRootUnitId);

  // Hosts list the factory presets as the root unit's programs.
  EXPECT_EQ(units->getProgramListCount(), 1);
  const std::vector<ProgramListInfo> lists = plugin.program_lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].id, 0x70727374);
  // Three programs correspond to the preset parameter's step count of 2.
  EXPECT_EQ(lists[0].programCount, 3);
  EXPECT_EQ(narrow(lists[0].name), "Factory Presets");
  ProgramListInfo info{};
  EXPECT_EQ(units->getProgramListInfo(1, info), kResultFalse);
  EXPECT_EQ(plugin.program_names(0x70727374),
            (std::vector<std::string>{"Serial compression", "Middle/side compression", "Parallel compression"}));

  String128 name{};
  // A non-zero first character shows that the call really writes an empty name. Indices just
  // outside the list, 3 and -1, succeed with that empty name, while an unknown list ID is refused.
  name[0] = u'x';
  EXPECT_EQ(units->getProgramName(0x70727374, 3, name), kResultOk);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(units->getProgramName(0x70727374, -1, name), kResultOk);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(units->getProgramName(0, 0, name), kResultFalse);

  String128 value{};
  UnitID unit = 5;
  Vst3Host::MemoryStream data;
  // All six calls run while the array is built; the loop afterwards only compares, and names a
  // failing call by its position here.
  const tresult not_implemented[] = {
    units->getProgramInfo(0x70727374, 0, "name", value), units->hasProgramPitchNames(0x70727374, 0),
    units->getProgramPitchName(0x70727374, 0, 60, value), units->selectUnit(0),
    units->getUnitByBus(kAudio, kInput, 0, 0, unit),        units->setUnitProgramData(0x70727374, 0, &data),
  };
  for(size_t call = 0; call < std::size(not_implemented); ++call)
    EXPECT_EQ(not_implemented[call], kNotImplemented) << "call " << call;
  // The starting value 5 must survive, so the unsupported `getUnitByBus` may not write its output.
  EXPECT_EQ(unit, 5);
}
