// Dravelin's editor drawn offscreen: the controls of the layout, their texts, the gray-out on link,
// loads that move the controls and the typed-value field.
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DravelinTestSupport.h"
#include "framework/IGraphics.h"
#include "plugin/DravelinEditor.h"
#include "plugin/IKnobMultiControlText.h"

using namespace DravelinParams;

namespace
{
  /// The editor's control of parameter `index`.
  IControl& control_of(Dravelin& plug, int index)
  {
    IGraphics& graphics = *plug.get_graphics();
    // The first control with a matching index wins. The background reports -1, so no real
    // parameter finds it.
    for(int i = 0; i < graphics.n_controls(); ++i)
    {
      if(graphics.get_control(i)->get_param_index() == index)
        return *graphics.get_control(i);
    }
    // Bypass has no control, so asking for it ends the test with this exception instead of
    // returning an unrelated control.
    throw std::runtime_error("no control for parameter " + std::to_string(index));
  }

  /// The pixels of `rect` in the editor's canvas.
  std::vector<uint32_t> pixels_in(const ICanvas& canvas, const IRECT& rect)
  {
    std::vector<uint32_t> pixels;
    // The right and bottom edges are exclusive, so 233, 119 .. 311, 139 gives 78 x 20 = 1560
    // pixels. The result is a copy, which lets a test keep the picture from before a change while
    // the editor is drawn again.
    for(int y = rect.T; y < rect.B; ++y)
      pixels.insert(pixels.end(), canvas.row(y) + rect.L, canvas.row(y) + rect.R);
    return pixels;
  }

  /// The value a control shows at the editor's next frame.
  double shown_value(Dravelin& plug, int index)
  {
    // Controls hold their own values, so they must be synced before one is read. The value
    // returned is normalized, not in the parameter's unit.
    plug.get_graphics()->sync_from_params();
    return control_of(plug, index).get_value();
  }

  // Draws the whole editor, which also syncs the controls, then copies out the rectangle of the
  // control of parameter `index`.
  std::vector<uint32_t> pixels_of(Dravelin& plug, int index)
  {
    return pixels_in(plug.get_graphics()->draw_all(), control_of(plug, index).get_rect());
  }

  // The value text of a text knob after a sync. The cast is to a reference, so a control of
  // another type throws std::bad_cast instead of giving an empty text.
  std::string text_of(Dravelin& plug, int index)
  {
    plug.get_graphics()->sync_from_params();
    return dynamic_cast<IKnobMultiControlText&>(control_of(plug, index)).value_text();
  }

  /// Records what the editor sends the host.
  struct RecordingHost : IEditHost
  {
    void begin_edit(int index) override { log.push_back("begin " + std::to_string(index)); }
    void perform_edit(int index, double normalized) override
    {
      // The log keeps the order of the calls, and `values` holds just the normalized numbers, one
      // per perform entry.
      log.push_back("perform " + std::to_string(index));
      values.push_back(normalized);
    }
    void end_edit(int index) override { log.push_back("end " + std::to_string(index)); }
    std::vector<std::string> log;
    std::vector<double> values;
  };
}

TEST(DravelinEditor, ControlsTakeTheirSizesFromTheBitmaps)
{
  Dravelin plug;
  IGraphics& graphics = *plug.get_graphics();
  ASSERT_EQ(graphics.n_controls(), 25) << "the background and one control per parameter but bypass";
  EXPECT_EQ(graphics.get_control(0)->get_rect(), (IRECT{0, 0, 1261, 280}));
  EXPECT_EQ(graphics.get_control(0)->get_param_index(), -1);
  for(int i = 1; i < graphics.n_controls(); ++i)
  {
    // Control 0 is the background, so control i belongs to layout entry i - 1. The controls must
    // therefore be attached in the order of the table.
    const DravelinEditor::ControlLayout& entry = DravelinEditor::layout[static_cast<size_t>(i - 1)];
    const IRECT& r = graphics.get_control(i)->get_rect();
    EXPECT_EQ(graphics.get_control(i)->get_param_index(), entry.param);
    // Knobs are one 78 x 78 frame, switches one 47 x 13 frame (27 rows / 2 frames).
    const IRECT expected = entry.kind == DravelinEditor::Kind::text_knob ? entry.rect
                         : entry.kind == DravelinEditor::Kind::knob      ? IRECT{entry.rect.L, entry.rect.T, entry.rect.L + 78, entry.rect.T + 78}
                                                                         : IRECT{entry.rect.L, entry.rect.T, entry.rect.L + 47, entry.rect.T + 13};
    EXPECT_EQ(r, expected) << plug.get_param(entry.param)->get_name();
  }
}

TEST(DravelinEditor, ValueTextsShowTheDisplayValueAndTheShownUnit)
{
  Dravelin plug;
  struct Case
  {
    int index;
    double value;
    const char* text;
  };
  // Texts are rounded to one decimal, as 37.24 becomes "37.2 ms", and the ratios carry no unit.
  const Case cases[] = {
    {rms_ch1, 10, "10.0 ms"},         {rms_ch2, 1, "1.0 ms"},        {attack_ch1, 37.24, "37.2 ms"},
    {release_ch2, 100, "100.0 ms"},   {threshold_ch1, -12.3, "-12.3 dB"}, {threshold_ch2, 0, "0.0 dB"},
    {ratio_ch1, 2, "2.0"},            {ratio_ch2, 0.1, "0.1"},       {makeup_ch1, 6, "6.0 dB"},
    {makeup_ch2, 40, "40.0 dB"},
  };
  for(const Case& c : cases)
  {
    set_value(plug, c.index, c.value);
    EXPECT_EQ(text_of(plug, c.index), c.text) << plug.get_param(c.index)->get_name();
  }

  // The text is drawn under a text knob only: a new value changes its text area, and nothing
  // below a plain knob.
  IGraphics& graphics = *plug.get_graphics();
  const IRECT rms_text{233, 119, 311, 139};
  const IRECT softness_below{748, 119, 826, 139};
  const std::vector<uint32_t> rms_before = pixels_in(graphics.draw_all(), rms_text);
  // Reads the frame that draw_all has just drawn on the line above, so the two calls must keep
  // this order. The same holds for the pair of checks at the end.
  const std::vector<uint32_t> softness_before = pixels_in(graphics.canvas(), softness_below);
  set_value(plug, rms_ch1, 55);
  set_value(plug, softness_ch1, -3);
  EXPECT_NE(pixels_in(graphics.draw_all(), rms_text), rms_before);
  EXPECT_EQ(pixels_in(graphics.canvas(), softness_below), softness_before);
}

TEST(DravelinEditor, LinkGraysOutSixControlsOfSectionTwo)
{
  Dravelin plug;
  const int section2[] = {rms_ch2,       attack_ch2,   release_ch2,  threshold_ch2, ratio_ch2,
                          softness_ch2,  color_ch2,    quality_ch2,  makeup_ch2};
  // Runs parallel to section2: RMS, color and quality stay active under link, and the other six
  // turn gray.
  const bool grays[] = {false, true, true, true, true, true, false, false, true};
  std::vector<std::vector<uint32_t>> unlinked;
  for(int index : section2)
    unlinked.push_back(pixels_of(plug, index));

  set_value(plug, link_channels, 1);
  for(size_t i = 0; i < std::size(section2); ++i)
  {
    // Drawing syncs the controls, their gray state with their values.
    EXPECT_EQ(pixels_of(plug, section2[i]) != unlinked[i], grays[i]) << plug.get_param(section2[i])->get_name();
    // Must follow the drawing above, which is what brings the gray state up to date.
    EXPECT_EQ(control_of(plug, section2[i]).is_grayed(), grays[i]);
  }
  // Unlinking has to bring back the exact pixels, so graying may not leave a changed value or
  // picture behind.
  set_value(plug, link_channels, 0);
  for(size_t i = 0; i < std::size(section2); ++i)
    EXPECT_EQ(pixels_of(plug, section2[i]), unlinked[i]) << plug.get_param(section2[i])->get_name();

  // A grayed control ignores the mouse.
  RecordingHost host;
  // The host is attached before link is set again, so the empty log below also requires that
  // set_value itself sends no edit.
  plug.set_edit_host(&host);
  set_value(plug, link_channels, 1);
  IGraphics& graphics = *plug.get_graphics();
  graphics.on_mouse_down(375, 200);  // Attack ch2's knob
  graphics.on_mouse_drag(375, 150);
  graphics.on_mouse_up(375, 150);
  graphics.on_mouse_down(375, 250);  // its text
  EXPECT_FALSE(graphics.has_text_entry());
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(plug.get_param(attack_ch2)->get(), 10.0);
}

TEST(DravelinEditor, StateAndPresetLoadsMoveTheControls)
{
  Dravelin plug;
  plug.restore_preset(0);
  // Serves as the picture of the switch in its off position, for the preset that turns it on and
  // for the state at the end that turns it off again.
  const std::vector<uint32_t> off = pixels_of(plug, middle_side);
  plug.restore_preset(1);  // "Middle/side compression": middle/side on
  EXPECT_EQ(shown_value(plug, middle_side), 1.0);
  EXPECT_NE(pixels_of(plug, middle_side), off);

  const std::vector<uint32_t> rms_before = pixels_of(plug, rms_ch1);
  std::vector<double> values(count);
  // Starts from the current values so that the chunk changes just the two entries overwritten
  // below. The chunk is one 8-byte double per parameter in index order, holding plain values such
  // as 50 ms, not normalized ones.
  for(int i = 0; i < count; ++i)
    values[static_cast<size_t>(i)] = plug.get_param(i)->get();
  values[rms_ch1] = 50;
  values[middle_side] = 0;
  IPlugBase::ByteChunk chunk(values.size() * 8);
  std::memcpy(chunk.data(), values.data(), chunk.size());  // little-endian doubles
  plug.UnserializeParams(chunk, 0);
  // The chunk carried the plain value 50, while the control holds the normalized one, hence the
  // conversion.
  EXPECT_DOUBLE_EQ(shown_value(plug, rms_ch1), plug.get_param(rms_ch1)->to_normalized(50));
  EXPECT_EQ(text_of(plug, rms_ch1), "50.0 ms");
  EXPECT_NE(pixels_of(plug, rms_ch1), rms_before);
  EXPECT_EQ(pixels_of(plug, middle_side), off);
}

TEST(DravelinEditor, TheValuesAloneDrawThePlugInsEditorInEveryState)
{
  // A user interface apart from the plug-in (the LV2 UI) holds its values without the graph.
  Dravelin plug;
  DravelinValues values;
  // Copies the full canvas, so the comparison covers the background and all controls at once.
  const auto picture = [](IPlugBase& holder) {
    const ICanvas& canvas = holder.get_graphics()->draw_all();
    return pixels_in(canvas, {0, 0, canvas.width(), canvas.height()});
  };
  EXPECT_EQ(values.get_graphics()->n_controls(), plug.get_graphics()->n_controls());
  struct Step
  {
    const char* name;
    std::function<void(IPlugBase&)> apply;
  };
  // The steps build on each other, since both holders live through the whole loop. The last one
  // has something to unlink because an earlier one set link.
  const Step steps[] = {
    {"defaults", [](IPlugBase&) {}},
    {"a preset", [](IPlugBase& holder) { holder.restore_preset(1); }},
    {"link, grays six controls", [](IPlugBase& holder) { holder.set_param_plain_and_notify(link_channels, 1); }},
    {"edits", [](IPlugBase& holder) {
       holder.set_param_plain_and_notify(threshold_ch1, -31.5);
       holder.set_param_plain_and_notify(color_ch2, -0.4);
       holder.set_param_plain_and_notify(dry_wet_mix, 0.25);
     }},
    {"a state, unlinked", [](IPlugBase& holder) {
       IPlugBase::ByteChunk state = holder.get_state();
       const double off = 0;
       // Parameter i sits at byte i * 8 of the state, so this overwrites link alone and leaves the
       // edits of the step before in place.
       std::memcpy(state.data() + link_channels * 8, &off, sizeof off);  // little-endian doubles
       holder.set_state(state.data(), state.size());
     }},
  };
  for(const Step& step : steps)
  {
    step.apply(plug);
    step.apply(values);
    EXPECT_EQ(picture(values), picture(plug)) << step.name;
    EXPECT_EQ(values.is_param_grayed(attack_ch2), plug.is_param_grayed(attack_ch2)) << step.name;
  }
  EXPECT_EQ(values.get_state(), plug.get_state());
  // Compares with an optional that holds false, so an empty optional fails too. It also confirms
  // that the last step did unlink, which the comparisons between the two holders could not show.
  EXPECT_EQ(plug.is_param_grayed(attack_ch2), std::optional<bool>(false));
}

TEST(DravelinEditor, TypedValueIsOneEditAndBadTextKeepsTheFieldOpen)
{
  Dravelin plug;
  RecordingHost host;
  plug.set_edit_host(&host);
  IGraphics& graphics = *plug.get_graphics();
  graphics.open();
  graphics.draw_dirty();

  // Attack ch1's text area: 336, 119 .. 414, 139.
  graphics.on_mouse_down(375, 130);
  graphics.on_mouse_up(375, 130);
  ASSERT_TRUE(graphics.has_text_entry());
  // The field opens with the number alone, without the unit that the knob's text shows. That text
  // is selected, so the first key typed below replaces it and the three keys give "250".
  EXPECT_EQ(graphics.text_entry(), "10.0");
  EXPECT_TRUE(host.log.empty()) << "opening the field edits nothing";
  for(const char* key : {"2", "5", "0"})
    graphics.on_key(IKey::character, key);
  graphics.on_key(IKey::enter);
  EXPECT_TRUE(graphics.is_text_entry_refused()) << "250 ms is beyond 100";
  EXPECT_TRUE(graphics.has_text_entry());
  EXPECT_TRUE(host.log.empty());
  const ICanvas& marked = graphics.draw_all();
  // The mask drops the top byte of the pixel and leaves the three color bytes. The point tested is
  // the top left corner of the text area.
  EXPECT_EQ(marked.pixel(336, 119) & 0xFFFFFF, 0xE0302Au) << "a red frame";

  // Refusal keeps the typed text and the field goes on taking keys: "250" loses its last
  // character, and the three keys after it make "25 ms". A typed unit is accepted.
  graphics.on_key(IKey::backspace);
  for(const char* key : {" ", "m", "s"})
    graphics.on_key(IKey::character, key);
  EXPECT_EQ(graphics.text_entry(), "25 ms");
  graphics.on_key(IKey::enter);
  EXPECT_FALSE(graphics.has_text_entry());
  // The refused attempt left no entry, so the log holds one complete edit. The literal 5 is the
  // index of attack_ch1, and moving that parameter would break this line.
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin 5", "perform 5", "end 5"}));
  EXPECT_EQ(host.values, std::vector<double>{plug.get_param(attack_ch1)->to_normalized(25)});
  // The edit travels as a normalized number, so the plain value may come back with a rounding
  // error. The tolerance allows for it.
  EXPECT_NEAR(plug.get_param(attack_ch1)->get(), 25, 1e-9);
  EXPECT_EQ(text_of(plug, attack_ch1), "25.0 ms");

  // Escape leaves without an edit; typing replaces the selected text.
  host.log.clear();
  graphics.on_mouse_down(375, 130);
  graphics.on_key(IKey::character, "7");
  EXPECT_EQ(graphics.text_entry(), "7");
  graphics.on_key(IKey::escape);
  EXPECT_FALSE(graphics.has_text_entry());
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(graphics.on_key(IKey::enter)) << "no field, no key taken";
  EXPECT_NEAR(plug.get_param(attack_ch1)->get(), 25, 1e-9);
}

namespace
{
  std::string file_text(const std::string& path)
  {
    // The macro is a string literal joined to the "/" at compile time, so paths are relative to
    // the source directory. A file that can't be opened fails the expectation and yields an empty
    // text, and the test goes on.
    std::ifstream file(DRAVELIN_SOURCE_DIR "/" + path);
    EXPECT_TRUE(file.good()) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  /// Every match of `pattern` in `text`, its groups from the first.
  std::vector<std::vector<std::string>> matches(const std::string& text, const char* pattern)
  {
    std::vector<std::vector<std::string>> found;
    const std::regex expression(pattern);
    for(auto match = std::sregex_iterator(text.begin(), text.end(), expression); match != std::sregex_iterator(); ++match)
    {
      std::vector<std::string> groups;
      // Group 0 is the whole match and is left out, so row[0] is the first parenthesis of the
      // pattern. The groups are stored as strings of their own because a caller may pass a
      // temporary text that is gone before the rows are read.
      for(size_t group = 1; group < match->size(); ++group)
        groups.push_back((*match)[group]);
      found.push_back(groups);
    }
    return found;
  }
}

// The module embeds exactly the bitmaps of the editor's table, under the same ids and names, on every
// platform, and the build redoes the embedding when one of them changes.
TEST(DravelinEditor, ResourceListsHoldTheBitmapTable)
{
  using Resource = std::pair<int, std::string>;
  std::set<Resource> table;
  std::set<std::string> paths;
  for(const DravelinEditor::BitmapFile& bitmap : DravelinEditor::bitmaps)
  {
    // insert reports false for a pair already present, so a bitmap listed twice with the same id
    // and name fails here instead of vanishing in the set.
    EXPECT_TRUE(table.insert({bitmap.id, bitmap.file}).second) << bitmap.file;
    paths.insert(std::string(DRAVELIN_SOURCE_DIR "/") + bitmap.file);
    EXPECT_TRUE(std::filesystem::exists(DRAVELIN_SOURCE_DIR "/" + std::string(bitmap.file))) << bitmap.file;
  }

  std::set<Resource> windows;
  // The delimiter `re` is needed because the pattern contains a parenthesis followed by a quote,
  // which would end a plain raw string. Comparing whole sets catches a missing entry as well as a
  // surplus one.
  for(const auto& row : matches(file_text("host/windows/resources.rc"), R"re((\d+) PNG "([^"]+)")re"))
    windows.insert({std::stoi(row[0]), row[1]});
  EXPECT_EQ(windows, table) << "host/windows/resources.rc";

  const std::string linux_list = file_text("platform/linux/resources.cpp");
  std::set<std::pair<std::string, std::string>> embedded;  // symbol, file
  for(const auto& row : matches(linux_list, R"re(DRAVELIN_EMBED\((\w+), "([^"]+)"\))re"))
    embedded.insert({row[0], row[1]});
  std::set<Resource> linux_resources;
  for(const auto& row : matches(linux_list, R"re(\{(\d+), "([^"]+)", (\w+), (\w+)\})re"))
  {
    linux_resources.insert({std::stoi(row[0]), row[1]});
    // The embed macro names files without their directory, so "a/b.png" is cut to "b.png". With no
    // slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
    const std::string file = row[1].substr(row[1].rfind('/') + 1);
    // Ties an id to its data: the start symbol in the row must be the one that embeds this very
    // file, and the end symbol must carry the same name plus "_end".
    EXPECT_TRUE(embedded.count({row[2], file}) == 1) << row[2] << " does not embed " << file;
    EXPECT_EQ(row[3], row[2] + "_end");
  }
  EXPECT_EQ(linux_resources, table) << "platform/linux/resources.cpp";
  // The loop above checks just the symbols that rows refer to. Equal counts also reveal an
  // embedded file that no row uses.
  EXPECT_EQ(embedded.size(), table.size()) << "platform/linux/resources.cpp";

  std::set<std::string> dependencies;
  // DRAVELIN_IMAGES is one string of paths separated by '|'. They must match the full paths built
  // from the table, source directory included, with none missing or left over.
  std::istringstream images(DRAVELIN_IMAGES);
  for(std::string path; std::getline(images, path, '|');)
    dependencies.insert(path);
  EXPECT_EQ(dependencies, paths) << "DRAVELIN_IMAGES in CMakeLists.txt";
}
