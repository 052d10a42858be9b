// Parameter declarations, how each change reaches the graph, and the factory presets.

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Math.h"
#include "DravelinTestAccess.h"
#include "DravelinTestSupport.h"
#include "framework/IControl.h"

using namespace DravelinParams;
using Access = DravelinTestAccess;

// Checks the live plug-in against a hand-written table. All comparisons of numbers are exact, so a
// minimum of 0.1 must be declared as that very double and not computed on the way.
TEST(DravelinParams, DeclaredAsTheHostSeesThem)
{
  // One expected declaration. The position in the array, not the name, ties a row to its
  // parameter.
  struct Row { const char* name; IParam::Type type; double default_value, minimum, maximum, step; const char* label; double shape; };
  const auto on_off = [](const char* name, double default_value) {
    return Row{name, IParam::Type::boolean, default_value, 0, 1, 1, "", 1};
  };
  // Rows stand in index order: four switches at 0 to 3, section one at 4 to 12, section two at 13
  // to 21, then the side-chain switch at 22 and the mix at 23. The two sections match except for
  // RMS, whose minimum is 0 in section one and 1 in section two. One row too many does not
  // compile, while one too few leaves a zeroed last row with a null name.
  const Row rows[count] = {
    on_off("Middle/Side processing", 0), on_off("Link channels", 0),
    on_off("Enable Channel 1", 1), on_off("Enable Channel 2", 1),
    {"RMS ch1", IParam::Type::real, 10, 0, 100, 0.1, "ms", 2},
    {"Attack ch1", IParam::Type::real, 10, 1, 100, 0.1, "ms", 2},
    {"Release ch1", IParam::Type::real, 10, 1, 100, 0.1, "ms", 2},
    {"Threshold ch1", IParam::Type::real, 0, -40, 0, 0.1, "dB", 1},
    {"Ratio ch1", IParam::Type::real, 2, 0.1, 100, 0.1, "-", 2},
    {"Softness ch1", IParam::Type::real, -2, -4, 0, 0.1, "-", 2},
    {"Color ch1", IParam::Type::real, 0, -0.5, 0.5, 0.01, "-", 1},
    {"Quality ch1", IParam::Type::real, 0.1, 0.01, 0.2, 0.01, "-", 1},
    {"Makeup Gain ch1", IParam::Type::real, 0, 0, 40, 0.1, "-", 2},
    {"RMS ch2", IParam::Type::real, 10, 1, 100, 0.1, "ms", 2},
    {"Attack ch2", IParam::Type::real, 10, 1, 100, 0.1, "ms", 2},
    {"Release ch2", IParam::Type::real, 10, 1, 100, 0.1, "ms", 2},
    {"Threshold ch2", IParam::Type::real, 0, -40, 0, 0.1, "dB", 1},
    {"Ratio ch2", IParam::Type::real, 2, 0.1, 100, 0.1, "-", 2},
    {"Softness ch2", IParam::Type::real, -2, -4, 0, 0.1, "-", 2},
    {"Color ch2", IParam::Type::real, 0, -0.5, 0.5, 0.01, "-", 1},
    {"Quality ch2", IParam::Type::real, 0.1, 0.01, 0.2, 0.01, "-", 1},
    {"Makeup Gain ch2", IParam::Type::real, 0, 0, 40, 0.1, "-", 2},
    on_off("Sidechain", 0),
    {"Dry/Wet", IParam::Type::real, 1, 0, 1, 0.01, "-", 1},
  };
  Dravelin plug;
  // Stops here on a mismatch, because the loop below uses the same index for the plug-in and for
  // the rows.
  ASSERT_EQ(plug.n_params(), count);
  for(int i = 0; i < count; ++i)
  {
    const IParam& p = *plug.get_param(i);
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(p.get_name(), r.name);
    EXPECT_EQ(p.get_type(), r.type);
    // The current value of an untouched instance and its declared default are separate readings.
    // Both must match, so construction has to leave each parameter at its default.
    EXPECT_EQ(p.get(), r.default_value);
    EXPECT_EQ(p.get_default(), r.default_value);
    EXPECT_EQ(p.get_min(), r.minimum);
    EXPECT_EQ(p.get_max(), r.maximum);
    EXPECT_EQ(p.get_step(), r.step);
    EXPECT_EQ(p.get_label(), r.label);
    EXPECT_EQ(p.get_shape(), r.shape);
  }

  const IPlugIdentity& id = plug.get_identity();
  EXPECT_EQ(id.effect_name, "Dravelin");
  EXPECT_EQ(id.manufacturer_name, "Velmonde");
  EXPECT_EQ(id.vendor_version, 0x00020000);
  EXPECT_EQ(id.unique_id, 0x69647279);
  EXPECT_EQ(id.manufacturer_id, 0x56656C6D);
  // Both layouts must be accepted: plain stereo, and stereo with two more inputs for the
  // side-chain. The channel counts below are those of the larger one.
  EXPECT_TRUE(plug.LegalIO(2, 2));
  EXPECT_TRUE(plug.LegalIO(4, 2));
  EXPECT_EQ(plug.n_in_channels(), 4);
  EXPECT_EQ(plug.n_out_channels(), 2);
  EXPECT_EQ(plug.get_latency(), 0);
  // This is one over the square root of two. Two such factors multiply to one half, which a sum
  // and difference followed by a second sum and difference needs to return the original level: ((L
  // + R) + (L - R)) / 2 = L.
  EXPECT_EQ(Access::ms_scale(plug).get_volume(), 0.7071067811865476);
  EXPECT_EQ(Access::inverse_ms_scale(plug).get_volume(), 0.7071067811865476);
}

namespace
{
  // Cuts at each occurrence of the separator and trims spaces from the parts. There is always at
  // least one part: text without the separator comes back whole, and empty cells stay as empty
  // strings, so positions do not shift.
  std::vector<std::string> split(const std::string& text, const std::string& separator)
  {
    std::vector<std::string> parts;
    size_t start = 0;
    // The search resumes after the whole separator, so one of several characters such as " to "
    // leaves nothing behind in the next part. The text after the last match is added below the
    // loop.
    for(size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
      parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    for(std::string& part : parts)
    {
      part.erase(0, part.find_first_not_of(' '));
      // For a part made of spaces alone the erase above has already emptied it. The search then
      // returns npos, adding 1 wraps to 0, and erasing from 0 on an empty string does nothing.
      part.erase(part.find_last_not_of(' ') + 1);
    }
    return parts;
  }

  /// The rows of the README's parameter table, split into cells.
  std::vector<std::vector<std::string>> readme_parameter_rows()
  {
    // A file that cannot be opened yields no rows rather than an error. The caller notices through
    // its final count of listed parameters.
    std::ifstream readme(DRAVELIN_SOURCE_DIR "/README.md");
    std::vector<std::vector<std::string>> rows;
    bool in_section = false;
    for(std::string line; std::getline(readme, line);)
    {
      // Every line starting with # decides anew whether the table's section is open, so a
      // subheading closes it as well. The heading must match to the last character, trailing
      // spaces included.
      if(line.rfind("#", 0) == 0)
        in_section = line == "## Parameters";
      else if(in_section && line.rfind("| ", 0) == 0 && line.find("---") == std::string::npos)
      {
        // The outer pipes are dropped first, otherwise split would add an empty cell at each end.
        // "| 4 | RMS |" becomes " 4 | RMS " and then the cells "4" and "RMS".
        std::vector<std::string> cells = split(line.substr(1, line.size() - 2), "|");
        if(cells[0] != "ID")
          rows.push_back(cells);
      }
    }
    return rows;
  }

  // Default stream formatting gives up to six significant digits and no trailing zeros. 100
  // becomes "100" and 0.1 becomes "0.1", so a table cell reading "0.10" would not match.
  std::string number(double value)
  {
    std::ostringstream text;
    text << value;
    return text.str();
  }
}

// The README lists every parameter with the name, range and default it is declared with.
TEST(DravelinParams, ReadmeTableAgreesWithTheDeclarations)
{
  // Collects the indices seen. Each must be in range and new, so reaching the full count at the
  // end proves that none is absent.
  std::set<int> listed;
  for(const std::vector<std::string>& row : readme_parameter_rows())
  {
    SCOPED_TRACE(row[1]);
    ASSERT_EQ(row.size(), 6u);
    // One row may cover the same control of both sections. The first ID belongs to the first name,
    // and so on, which is why both lists must have equal length.
    const std::vector<std::string> ids = split(row[0], ",");
    const std::vector<std::string> names = split(row[1], ",");
    ASSERT_EQ(ids.size(), names.size());
    // "0 (ch1) or 1 (ch2) to 100": a minimum per section.
    const std::vector<std::string> range = split(row[3], " to ");
    // For the example above, range holds "0 (ch1) or 1 (ch2)" and "100", and minima holds "0
    // (ch1)" and "1 (ch2)". The second ID of the row takes the second entry, and cutting at " ("
    // leaves "1". A single minimum serves all IDs of the row.
    const std::vector<std::string> minima = split(range[0], " or ");
    for(size_t i = 0; i < ids.size(); ++i)
    {
      // A cell that does not start with a number makes stoi throw, which fails the test.
      const int index = std::stoi(ids[i]);
      ASSERT_TRUE(index >= 0 && index < count);
      EXPECT_TRUE(listed.insert(index).second) << index << " listed twice";
      const Param& p = params[static_cast<size_t>(index)];
      EXPECT_EQ(names[i], p.name.c_str());
      // Switches are settled before the range is looked at, since "off / on" contains no " to "
      // and splits into one part.
      if(p.kind == Kind::toggle)
      {
        EXPECT_EQ(row[2], "switch");
        EXPECT_EQ(row[3], "off / on");
        EXPECT_EQ(row[4], toggle_texts[p.default_value != 0 ? 1 : 0]);
        continue;
      }
      ASSERT_EQ(range.size(), 2u);
      const std::string minimum = minima.size() == 1 ? minima[0] : split(minima[i], " (")[0];
      EXPECT_EQ(minimum, number(p.minimum));
      EXPECT_EQ(range[1], number(p.maximum));
      EXPECT_EQ(row[4], number(p.default_value));
      // A parameter declared with "-" has no unit to compare, so the README may word that cell
      // freely.
      if(std::string(p.unit) != "-")
      {
        EXPECT_EQ(row[2], p.unit);
      }
    }
  }
  // Catches a parameter that was added to the table in code but not to the README.
  EXPECT_EQ(listed.size(), static_cast<size_t>(count));
}

// What a format layer reads from the table is usable as it stands: symbols are identifiers, each once;
// defaults and preset values lie in their ranges.
TEST(DravelinParams, TableIsWhatAFormatCanDeclare)
{
  std::set<std::string> symbols;
  for(const Param& p : params)
  {
    const std::string symbol = p.symbol.c_str();
    SCOPED_TRACE(symbol);
    EXPECT_TRUE(symbols.insert(symbol).second);
    ASSERT_FALSE(symbol.empty());
    // The cast matters because the character functions are undefined for negative values, which a
    // plain char can hold.
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(symbol[0])));
    for(const char c : symbol)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << c;
    // Strictly less, so the width of the range can serve as a divisor when a value is normalized.
    EXPECT_LT(p.minimum, p.maximum);
    EXPECT_TRUE(p.default_value >= p.minimum && p.default_value <= p.maximum);
    // A switch has one step, from 0 to 1. Any other kind must report 0 here, whatever step of 0.1
    // or 0.01 it shows to the host.
    EXPECT_EQ(step_count(p), p.kind == Kind::toggle ? 1 : 0);
  }
  for(const Preset& preset : presets)
  {
    SCOPED_TRACE(preset.name);
    // Starts empty for each preset: two presets may override the same parameter, but one preset
    // may not do so twice.
    std::set<int> overridden;
    for(const PresetValue& setting : preset.overrides)
    {
      EXPECT_TRUE(overridden.insert(setting.index).second) << setting.index;
      const Param& p = params[static_cast<size_t>(setting.index)];
      EXPECT_TRUE(setting.value >= p.minimum && setting.value <= p.maximum) << setting.index;
      // Overrides hold differences from the defaults alone. Changing a default to a value some
      // preset already sets therefore fails here until that override is removed.
      EXPECT_NE(setting.value, p.default_value) << setting.index << " restates its default";
    }
  }
}

// Each case changes one parameter on a new instance, reads the value back from the filter it
// should land in, and compares snapshots to see that no other setting moved.
TEST(DravelinParams, EachChangeReachesItsFilter)
{
  struct Case
  {
    int index;
    double value;
    std::function<double(const Dravelin&)> reading;
    double expected;
  };
  // These helpers return a reading bound to one section. The section is captured by value because
  // the returned function outlives the helper's argument.
  const auto memory = [](int s) { return [s](const Dravelin& d) { return Access::power(d, s).get_memory(); }; };
  const auto attack = [](int s) { return [s](const Dravelin& d) { return Access::smoother(d, s).get_attack(); }; };
  const auto release = [](int s) { return [s](const Dravelin& d) { return Access::smoother(d, s).get_release(); }; };
  // Takes the getter as a member pointer, so one helper serves all five settings of the gain
  // curve.
  const auto curve = [](int s, double (Sonel::GainColoredExpanderFilter<double>::*getter)() const) {
    return [s, getter](const Dravelin& d) { return (Access::curve(d, s).*getter)(); };
  };
  using Curve = Sonel::GainColoredExpanderFilter<double>;
  const auto makeup = [](int s) { return [s](const Dravelin& d) { return Access::makeup(d, s).get_volume(); }; };

  // Times become decay factors at the initial rate of 44100: 10 ms gives exp(-1000 / (10 *
  // 44100)), about 0.99773. Thresholds are converted as power, so -40 dB is 10^(-40/10) = 0.0001,
  // while makeup is converted as amplitude, so 40 dB is 10^(40/20) = 100. Softness is a power of
  // ten, with -2 giving 0.01. Ratio, color, quality and mix arrive unchanged.
  const Case cases[] = {
    {rms_ch1, 0, memory(0), 0.0},  // exactly 0: the instantaneous square
    {rms_ch1, 10, memory(0), 0.9977349953069204},
    {rms_ch2, 1, memory(1), 0.9775794252591526},
    {attack_ch1, 10, attack(0), 0.9977349953069204},
    {release_ch1, 1, release(0), 0.9775794252591526},
    {attack_ch2, 1, attack(1), 0.9775794252591526},
    {release_ch2, 10, release(1), 0.9977349953069204},
    {threshold_ch1, -40, curve(0, &Curve::get_threshold), 0.0001},
    {threshold_ch1, 0, curve(0, &Curve::get_threshold), 1.0},
    {threshold_ch2, -10, curve(1, &Curve::get_threshold), 0.1},
    {ratio_ch1, 4.5, curve(0, &Curve::get_ratio), 4.5},
    {ratio_ch2, 0.1, curve(1, &Curve::get_ratio), 0.1},
    {softness_ch1, -4, curve(0, &Curve::get_softness), 0.0001},
    {softness_ch2, -2, curve(1, &Curve::get_softness), 0.01},
    {color_ch1, -0.5, curve(0, &Curve::get_color), -0.5},
    {color_ch2, 0.3, curve(1, &Curve::get_color), 0.3},
    {quality_ch1, 0.01, curve(0, &Curve::get_quality), 0.01},
    {quality_ch2, 0.2, curve(1, &Curve::get_quality), 0.2},
    {makeup_ch1, 40, makeup(0), 100.0},
    {makeup_ch2, 6, makeup(1), Sonel::Math::exp10(6.0 / 20)},
    {dry_wet_mix, 0.25, [](const Dravelin& d) { return Access::dry_wet(d).get_dry(); }, 0.25},
  };
  for(const Case& c : cases)
  {
    Dravelin plug;
    const auto before = Access::snapshot(plug);
    set_value(plug, c.index, c.value);
    EXPECT_EQ(c.reading(plug), c.expected) << plug.get_param(c.index)->get_name() << " " << c.value;
    // Nothing else moves: exactly one setting differs (or none when it already held the value).
    const auto after = Access::snapshot(plug);
    // None of these parameters may rewire the graph.
    EXPECT_EQ(after.connections, before.connections);
    int changed = 0;
    for(size_t i = 0; i < after.settings.size(); ++i)
      changed += after.settings[i] != before.settings[i];
    EXPECT_LE(changed, 1) << plug.get_param(c.index)->get_name();
  }
}

TEST(DravelinParams, TimesUseTheHostRateAsItIs)
{
  // Only the reset truncates the rate (the graph's rates are whole numbers); a change maps with
  // the host's rate itself, each formula evaluated as written.
  const double fs = 48000.5;
  Dravelin plug;
  plug.set_sample_rate(fs);
  plug.reset();
  // Confirms that the graph runs at the truncated rate. The exact comparisons below can then tell
  // a factor computed from 48000.5 from one computed from 48000.
  ASSERT_EQ(Access::sink(plug).get_input_sampling_rate(), 48000);
  for(int s = 0; s < 2; ++s)
  {
    for(const double v : {0.0, 0.1, 1.0, 2.5, 10.0, 33.3, 100.0})
    {
      SCOPED_TRACE(testing::Message() << "section " << s + 1 << ", " << v << " ms");
      set_value(plug, section_first[s] + rms, v);
      // The two time formulas are equal on paper but may round differently: RMS divides -1000 by
      // rate times milliseconds, while attack and release divide -1 by a time in seconds times the
      // rate. Reordering either one, here or in the plug-in, can break the exact match. Zero is a
      // case of its own and gives exactly 0.
      EXPECT_EQ(Access::power(plug, s).get_memory(), v == 0 ? 0.0 : Sonel::Math::exp(-1000 / (fs * v)));
      if(v < 1)
        continue;  // below the attack and release ranges
      set_value(plug, section_first[s] + attack, v);
      // One more than the attack, so that exchanging the two settings would show.
      set_value(plug, section_first[s] + release, v + 1);
      EXPECT_EQ(Access::smoother(plug, s).get_attack(), Sonel::Math::exp(-1 / (v * 0.001 * fs)));
      EXPECT_EQ(Access::smoother(plug, s).get_release(), Sonel::Math::exp(-1 / ((v + 1) * 0.001 * fs)));
    }
  }
}

TEST(DravelinParams, IndicesOutsideTheTableChangeNothing)
{
  Dravelin plug;
  const auto before = Access::snapshot(plug);
  plug.on_param_change(-1);
  // The first index past the end, next to one below the start and one far beyond.
  plug.on_param_change(count);
  plug.on_param_change(1000);
  EXPECT_EQ(Access::snapshot(plug), before);
}

// While the channels are linked, section two runs with section one's makeup, and its own parameter
// keeps its value without effect. Both the link switch and either makeup parameter must therefore
// bring section two up to date.
TEST(DravelinParams, SectionTwoMakeupFollowsTheLinkInEitherOrder)
{
  const double db6 = Sonel::Math::exp10(6.0 / 20), db12 = Sonel::Math::exp10(12.0 / 20);
  Dravelin plug;
  set_value(plug, link_channels, 1);
  set_value(plug, makeup_ch1, 6);
  EXPECT_EQ(Access::makeup(plug, 0).get_volume(), db6);
  EXPECT_EQ(Access::makeup(plug, 1).get_volume(), db6);
  set_value(plug, makeup_ch2, 12);  // while linked: nothing
  EXPECT_EQ(Access::makeup(plug, 1).get_volume(), db6);
  set_value(plug, link_channels, 0);  // section 2's own makeup comes back
  EXPECT_EQ(Access::makeup(plug, 1).get_volume(), db12);
  EXPECT_EQ(Access::makeup(plug, 0).get_volume(), db6);

  // Makeup first, link afterwards.
  Dravelin other;
  set_value(other, makeup_ch2, 12);
  set_value(other, makeup_ch1, 6);
  EXPECT_EQ(Access::makeup(other, 1).get_volume(), db12);
  // Switching the link on has to apply section one's 6 dB by itself, as no makeup change follows.
  set_value(other, link_channels, 1);
  EXPECT_EQ(Access::makeup(other, 1).get_volume(), db6);
}

// Every editor asks, so each of several open views grays the same controls.
TEST(DravelinParams, LinkGraysOutSixControlsOfSectionTwo)
{
  Dravelin plug;
  // Offsets within a section: RMS, attack, release, threshold, ratio, softness, color, quality,
  // makeup. RMS, color and quality stay usable while linked.
  const bool grayed_when_linked[section_size] = {false, true, true, true, true, true, false, false, true};
  for(bool linked : {true, false})
  {
    set_value(plug, link_channels, linked ? 1 : 0);
    for(int i = 0; i < section_size; ++i)
    {
      // An empty answer means that the plug-in has no say over the control. The six controls
      // answer in both states, with false after unlinking, so that an editor which grayed them can
      // restore them.
      const std::optional<bool> grayed = plug.is_param_grayed(rms_ch2 + i);
      EXPECT_EQ(grayed.value_or(false), linked && grayed_when_linked[i]) << plug.get_param(rms_ch2 + i)->get_name();
      EXPECT_EQ(grayed.has_value(), grayed_when_linked[i]);
    }
    // The switches and all of section one come before rms_ch2 and must never get an answer.
    for(int index = 0; index < rms_ch2; ++index)
      EXPECT_FALSE(plug.is_param_grayed(index).has_value()) << index;
  }
}

TEST(DravelinParams, SideChainSwitchCountsHalfAsOn)
{
  Dravelin plug;
  // 0.49 and 0.5 enclose the boundary, which itself belongs to on.
  for(const auto& [value, on] : {std::pair{0.0, false}, {0.49, false}, {0.5, true}, {1.0, true}})
  {
    set_value(plug, sidechain, value);
    EXPECT_EQ(Access::use_sidechain(plug), on) << value;
  }
  // Through the host's normalized path too: 0.5 is on.
  plug.set_param_normalized_and_notify(sidechain, 0.5);
  EXPECT_TRUE(Access::use_sidechain(plug));
}

namespace
{
  // The three factory presets, value by value.
  const std::vector<double> serial = {0, 0, 1, 1, 10, 10, 10, 0, 2, -2, 0, 0.1, 0,
                                      10, 10, 10, 0, 2, -2, 0, 0.1, 0, 0, 0};
  // Equal to the serial preset except for the first value, which turns middle/side processing on.
  const std::vector<double> middle_side_preset = {1, 0, 1, 1, 10, 10, 10, 0, 2, -2, 0, 0.1, 0,
                                                  10, 10, 10, 0, 2, -2, 0, 0.1, 0, 0, 0};
  // Differs from the serial preset in three values: both section switches are off and the
  // side-chain is on.
  const std::vector<double> parallel = {0, 0, 0, 0, 10, 10, 10, 0, 2, -2, 0, 0.1, 0,
                                        10, 10, 10, 0, 2, -2, 0, 0.1, 0, 1, 0};

  std::vector<double> values_of(const Dravelin& plug)
  {
    std::vector<double> values;
    for(int i = 0; i < plug.n_params(); ++i)
      values.push_back(plug.get_param(i)->get());
    return values;
  }
}

TEST(DravelinPresets, ValuesAndRecallEqualSettingThemOneByOne)
{
  struct Case { const char* name; const std::vector<double>* values; };
  const Case presets[] = {{"Serial compression", &serial},
                          {"Middle/side compression", &middle_side_preset},
                          {"Parallel compression", &parallel}};
  Dravelin plug;
  ASSERT_EQ(plug.n_presets(), 3);
  // Start away from every preset, so a recall has something to change.
  const double away[count] = {1, 1, 0, 1, 50, 3, 40, -12, 8, -1, 0.4, 0.05, 9, 20, 5, 60, -30, 0.5, -3.5, -0.2, 0.15, 4, 0, 0.6};
  // Out of ascending order, so a recall that relied on the preset before it in the list would
  // show.
  for(const int order : {2, 0, 1})
  {
    for(int i = 0; i < count; ++i)
      set_value(plug, i, away[i]);
    const Case& preset = presets[order];
    SCOPED_TRACE(preset.name);
    EXPECT_STREQ(plug.get_preset_name(order), preset.name);
    ASSERT_TRUE(plug.restore_preset(order));
    EXPECT_EQ(plug.get_current_preset(), order);
    EXPECT_EQ(values_of(plug), *preset.values);

    // A second instance takes the same route through single changes. Equal parameter values alone
    // would not show that a recall reached the filters, so connections and factors are compared as
    // well.
    Dravelin one_by_one;
    for(int i = 0; i < count; ++i)
      set_value(one_by_one, i, away[i]);
    for(int i = 0; i < count; ++i)
      set_value(one_by_one, i, (*preset.values)[static_cast<size_t>(i)]);
    EXPECT_EQ(Access::snapshot(plug), Access::snapshot(one_by_one));
  }
}

TEST(DravelinPresets, DryWetZeroPassesTheMainInputAndOneTheExpander)
{
  const TestSignals signals(3000);
  for(int preset = 0; preset < 3; ++preset)
  {
    SCOPED_TRACE(preset);
    Dravelin plug;
    // Marks the side-chain pair as connected, as a host with a four-channel input would.
    plug.set_in_channel_connected(2, true);
    plug.set_in_channel_connected(3, true);
    ASSERT_TRUE(plug.restore_preset(preset));
    // The gain tables are refilled apart from the parameter change, so the test waits until they
    // are complete before processing.
    plug.wait_for_gain_tables();
    const StereoOutput dry = run_blocks(plug, signals, {512});
    // All three presets leave the mix at 0, so the output must equal the main input bit for bit.
    EXPECT_EQ(dry[0], signals.channels[0]);
    EXPECT_EQ(dry[1], signals.channels[1]);

    set_value(plug, dry_wet_mix, 1);
    // Clears the histories left by the dry run, so the wet run starts from zero.
    plug.reset();
    const StereoOutput wet = run_blocks(plug, signals, {512});
    if(preset == 2)
    {
      // Both sections off: the main input whatever the side-chain carries.
      EXPECT_EQ(wet[0], signals.channels[0]);
      EXPECT_EQ(wet[1], signals.channels[1]);
    }
    else
      EXPECT_NE(wet[0], signals.channels[0]);
  }
}
