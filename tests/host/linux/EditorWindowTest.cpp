// The editor embedded in a real X window (Xvfb), driven with XTest the way a user drives it, observed
// through the host's IComponentHandler and through captures of the window.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "tests/host/linux/EditorTestSupport.h"

using namespace EditorTest;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::ViewRect;

namespace
{
  namespace P = DravelinParams;

  /// Normalized change per pixel of vertical travel: 1 / (64 x gearing 4).
  constexpr double per_pixel = 1.0 / 256.0;

  /// The edits of one gesture on `id` must be begin, performs, end, all on the UI thread; answers the
  /// performed values.
  std::vector<double> gesture(const std::vector<Edit>& edits, ParamID id, const std::string& where)
  {
    // An empty answer has two meanings. Begin and end with nothing between is a valid gesture
    // without a change, while fewer than two edits has already failed the check below. The checks
    // here are non-fatal, so a caller that reads back() or values[0] asserts the size first.
    std::vector<double> values;
    EXPECT_GE(edits.size(), 2u) << where;
    // front() and back() of an empty vector are undefined, and a single edit would have to be
    // begin and end at once.
    if(edits.size() < 2)
      return values;
    EXPECT_TRUE(edits.front().kind == Edit::begin && edits.front().id == id) << where << ": does not begin with beginEdit";
    EXPECT_TRUE(edits.back().kind == Edit::end && edits.back().id == id) << where << ": does not end with endEdit";
    for(size_t i = 0; i < edits.size(); ++i)
    {
      const Edit& e = edits[i];
      EXPECT_TRUE(e.on_ui_thread) << where << ": edit " << i << " from another thread";
      EXPECT_EQ(e.id, id) << where << ": edit " << i << " names another parameter";
      // Skips the first and last edit, which were checked above. With four edits, indices 1 and 2
      // must be performs.
      if(i > 0 && i + 1 < edits.size())
      {
        EXPECT_EQ(e.kind, Edit::perform) << where << ": edit " << i << " inside the gesture is no performEdit";
        // Compared exactly: the controller must already hold the very value that performEdit
        // reports, not one rounded on the way.
        EXPECT_EQ(e.controller_value, e.value) << where << ": inside performEdit the controller holds another value";
        values.push_back(e.value);
      }
    }
    return values;
  }

  class EditorWindow : public WindowTest
  {
  };
}

TEST_F(EditorWindow, ViewAnswersAsAFixedSizeX11View)
{
  HostTest::Instance instance;
  auto* controller = instance.plugin.controller();
  EXPECT_EQ(controller->createView("other"), nullptr);
  EXPECT_EQ(controller->createView(""), nullptr);

  // The view arrives with one reference that belongs to this test. After the assertion below only
  // EXPECTs follow, which do not leave the function, so the release at the end is reached.
  Steinberg::IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID), kResultTrue);
  // "X11" is close to the supported type's name but is not that name, so a loose comparison in the
  // view would show here.
  for(const char* other : {Steinberg::kPlatformTypeHWND, Steinberg::kPlatformTypeNSView, "X11"})
    EXPECT_NE(view->isPlatformTypeSupported(other), kResultTrue) << other;

  ViewRect size{};
  EXPECT_EQ(view->getSize(&size), kResultOk);
  EXPECT_TRUE(size.left == 0 && size.top == 0 && size.right == 1261 && size.bottom == 280)
      << size.left << ", " << size.top << ", " << size.right << ", " << size.bottom;
  EXPECT_EQ(view->canResize(), kResultFalse);

  struct SizeCase
  {
    ViewRect rect;
    tresult expected;
  };
  // Corners anywhere a host may put them, measured without overflowing.
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
  // Widened before subtracting: from lowest to 0 the width is 2147483648, one more than an int32_t
  // holds.
  const auto width = [](const ViewRect& r) { return int64_t{r.right} - r.left; };
  const auto height = [](const ViewRect& r) { return int64_t{r.bottom} - r.top; };
  // The size alone decides, not the position: 10, 20, 1271, 300 is still 1261 x 280 and is
  // accepted, while one extra pixel of width is refused.
  for(const SizeCase& c : {SizeCase{{0, 0, 1261, 280}, kResultTrue}, SizeCase{{10, 20, 1271, 300}, kResultTrue},
                           SizeCase{{0, 0, 1262, 280}, kResultFalse}, SizeCase{{0, 0, 800, 600}, kResultFalse},
                           SizeCase{{lowest, lowest, lowest + 1261, lowest + 280}, kResultTrue},
                           SizeCase{{lowest, lowest, 0, 0}, kResultFalse},
                           SizeCase{{highest - 100, highest - 10, highest, highest}, kResultFalse}})
  {
    ViewRect rect = c.rect;
    EXPECT_EQ(view->onSize(&rect), c.expected) << width(rect) << " x " << height(rect);
    // A fresh copy, so that nothing onSize may have done to its rectangle reaches this check.
    // Accepted and refused sizes alike must come out as 1261 x 280.
    ViewRect constrained = c.rect;
    view->checkSizeConstraint(&constrained);
    EXPECT_TRUE(width(constrained) == 1261 && height(constrained) == 280)
        << "checkSizeConstraint leaves " << width(constrained) << " x " << height(constrained);
  }
  view->release();
}

TEST_F(EditorWindow, AttachedViewIsOneMappedXEmbedChildAndUsesTheHostsRunLoop)
{
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  const auto g = e.window.geometry(e.editor);
  EXPECT_TRUE(g.x == 0 && g.y == 0 && g.width == 1261 && g.height == 280)
      << g.x << ", " << g.y << ", " << g.width << " x " << g.height;
  EXPECT_TRUE(e.window.has_property(e.editor, "_XEMBED_INFO"));
  EXPECT_EQ(e.loop.handlers(), 1u) << "one handler for the editor's X connection";
  EXPECT_EQ(e.loop.timer_intervals(), std::vector<uint64_t>{40}) << "one timer of 40 ms";
  EXPECT_TRUE(e.edits.edits.empty()) << "opening the editor edited something";
  // The view may ask its host for a size or not at all, but a request has to name the fixed size.
  for(const ViewRect& r : e.view.host_frame().resize_requests)
    EXPECT_TRUE(r.right - r.left == 1261 && r.bottom - r.top == 280)
        << "the fixed-size view asked for " << r.right - r.left << " x " << r.bottom - r.top;
}

TEST_F(EditorWindow, DraggingAKnobFollowsTheDragLaw)
{
  struct Case
  {
    const char* what;
    ParamID id;
    Rect knob;
    int dx, dy, steps;
  };
  // The last two drags are longer than the 256 pixels of the full range, so they reach 0 and 1
  // from wherever the knob starts. With the host window at y = 450, the Dry/Wet drag runs from
  // screen y 649 to 249 and so stays on the screen.
  const Case cases[] = {
      {"Softness ch1, up 64 px", P::softness_ch1, Layout::knob(0, 5, false), 0, -64, 8},
      {"Attack ch1 (text knob), down 40 px and 30 px sideways", P::attack_ch1, Layout::image(Layout::knob(0, 1, true)),
       30, 40, 10},
      {"Color ch2, up 3 px", P::color_ch2, Layout::knob(1, 6, false), 0, -3, 3},
      {"Threshold ch1, down 300 px: stops at 0", P::threshold_ch1, Layout::image(Layout::knob(0, 3, true)), 0, 300, 15},
      {"Dry/Wet, up 400 px: stops at 1", P::dry_wet_mix, Layout::dry_wet(), 0, -400, 16},
  };
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // One editor serves all the cases, so each starts with an empty record and reads its start
    // value from the controller.
    e.edits.edits.clear();
    const double start = e.normalized(c.id);
    e.drag(c.knob.centre_x(), c.knob.centre_y(), c.dx, c.dy, c.steps);

    const std::vector<double> values = gesture(e.edits.edits, c.id, c.what);
    ASSERT_FALSE(values.empty()) << "no performEdit";
    // Screen y grows downwards, hence the minus: 64 pixels up is dy = -64 and adds 64 / 256 =
    // 0.25, 40 pixels down takes away 0.15625. dx does not enter, so sideways travel must have no
    // effect.
    const double expected = std::clamp(start - c.dy * per_pixel, 0.0, 1.0);
    EXPECT_NEAR(values.back(), expected, 1e-9) << "from " << start;
    double previous = start;
    for(double v : values)
    {
      // Every value lies on the pixel grid of the drag, between the start and the end, in order.
      const double pixels = (start - v) / per_pixel;
      EXPECT_TRUE(std::abs(pixels - std::round(pixels)) < 1e-6 || v == 0.0 || v == 1.0) << v;
      // Equal neighbours pass, and the 1e-12 leaves room for rounding. Only a step against the
      // drag's direction fails.
      EXPECT_TRUE(c.dy < 0 ? v >= previous - 1e-12 : v <= previous + 1e-12) << v << " after " << previous;
      EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
      previous = v;
    }
    EXPECT_NEAR(e.normalized(c.id), values.back(), 1e-12) << "the controller holds another value";
  }

  // A press without motion is a gesture with no change.
  e.edits.edits.clear();
  const Rect quality = Layout::knob(0, 7, false);
  e.click(quality.centre_x(), quality.centre_y());
  // gesture() still demands beginEdit and endEdit here; only the list of performed values between
  // them must be empty.
  EXPECT_TRUE(gesture(e.edits.edits, P::quality_ch1, "press without motion").empty());
}

TEST_F(EditorWindow, ClickingASwitchTogglesIt)
{
  const Control switches[] = {
      {"Middle/Side processing", P::middle_side, Layout::switch_at(40, 82)},
      {"Link channels", P::link_channels, Layout::switch_at(40, 202)},
      {"Enable Channel 1", P::enable_ch1, Layout::switch_at(143, 82)},
      {"Enable Channel 2", P::enable_ch2, Layout::switch_at(143, 202)},
      {"side-chain", P::sidechain, Layout::switch_at(1173, 82)},
  };
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  for(const Control& s : switches)
  {
    const double before = e.normalized(s.id);
    // Two clicks, there and back: a switch at 0 must give 1, then 0. Each switch is thus restored
    // before the next one is tried, and Link channels does not stay on for the rest.
    for(const double expected : {1.0 - before, before})
    {
      e.edits.edits.clear();
      e.click(s.rect.centre_x(), s.rect.centre_y());
      // Comparing whole vectors also demands exactly one performEdit per click, with exactly 0 or
      // 1 as its value.
      EXPECT_EQ(gesture(e.edits.edits, s.id, s.name), std::vector<double>{expected}) << s.name;
      EXPECT_EQ(e.normalized(s.id), expected) << s.name;
    }
  }
}

TEST_F(EditorWindow, WhileLinkedSixSectionTwoControlsIgnoreTheMouse)
{
  const Control section2[] = {
      {"Attack ch2", P::attack_ch2, Layout::knob(1, 1, true)},
      {"Release ch2", P::release_ch2, Layout::knob(1, 2, true)},
      {"Threshold ch2", P::threshold_ch2, Layout::knob(1, 3, true)},
      {"Ratio ch2", P::ratio_ch2, Layout::knob(1, 4, true)},
      {"Softness ch2", P::softness_ch2, Layout::knob(1, 5, false)},
      {"Makeup Gain ch2", P::makeup_ch2, Layout::knob(1, 8, true)},
  };
  const Control still_active[] = {
      {"RMS ch2", P::rms_ch2, Layout::knob(1, 0, true)},
      {"Color ch2", P::color_ch2, Layout::knob(1, 6, false)},
      {"Quality ch2", P::quality_ch2, Layout::knob(1, 7, false)},
  };
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  const Rect link = Layout::switch_at(40, 202);
  e.click(link.centre_x(), link.centre_y());
  // Fatal, because without the link the checks below would say nothing about grayed controls.
  ASSERT_EQ(e.normalized(P::link_channels), 1.0);
  e.settle(2);

  for(const Control& c : section2)
  {
    e.edits.edits.clear();
    // The image is the top 78 x 78 pixels of either kind of knob, so one drag serves knobs with
    // and without text.
    const Rect image = Layout::image(c.rect);
    e.drag(image.centre_x(), image.centre_y(), 0, -20, 4);
    EXPECT_TRUE(e.edits.edits.empty()) << c.name << " is grayed but took a drag";
    // Only text knobs, 99 pixels tall, have a value to click. On the 78 pixel Softness knob the
    // text area would fall on the image.
    if(c.rect.bottom - c.rect.top > 78)
    {
      const Rect text = Layout::text_area(c.rect);
      e.click(text.centre_x(), text.centre_y());
      e.type("5");
      e.key(HostWindow::Key::enter);
      EXPECT_TRUE(e.edits.edits.empty()) << c.name << " is grayed but took a typed value";
      // Closes a field that may have opened by mistake and refused the 5, so that one failure does
      // not disturb the next control.
      e.key(HostWindow::Key::escape);
    }
  }
  for(const Control& c : still_active)
  {
    e.edits.edits.clear();
    const Rect image = Layout::image(c.rect);
    e.drag(image.centre_x(), image.centre_y(), 0, -20, 4);
    EXPECT_FALSE(gesture(e.edits.edits, c.id, c.name).empty()) << c.name << " stays active while linked";
  }

  // The counter-check: once unlinked, the same drag on the same spot must edit. This shows that
  // the silence above came from the link and not from missed coordinates.
  e.click(link.centre_x(), link.centre_y());
  ASSERT_EQ(e.normalized(P::link_channels), 0.0);
  e.settle(2);
  e.edits.edits.clear();
  // Relies on Attack ch2 being the first entry of section2, since the id is named separately
  // below.
  const Rect attack = Layout::image(section2[0].rect);
  e.drag(attack.centre_x(), attack.centre_y(), 0, -20, 4);
  EXPECT_FALSE(gesture(e.edits.edits, P::attack_ch2, "Attack ch2 unlinked").empty());
}

TEST_F(EditorWindow, TypedValueIsAppliedAsOneEdit)
{
  struct Case
  {
    const char* typed;
    ParamID id;
    Rect knob;
    double plain;
  };
  const Case cases[] = {
      {"25", P::attack_ch1, Layout::knob(0, 1, true), 25.0},
      {"12.5 ms", P::release_ch2, Layout::knob(1, 2, true), 12.5},
      {"-24", P::threshold_ch1, Layout::knob(0, 3, true), -24.0},
      {"4", P::ratio_ch2, Layout::knob(1, 4, true), 4.0},
      {"40", P::makeup_ch1, Layout::knob(0, 8, true), 40.0},
  };
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.typed);
    e.edits.edits.clear();
    // For Attack ch1 the knob spans y 40 to 139, so its text area is y 119 to 139 and the click
    // lands at 375, 129.
    const Rect text = Layout::text_area(c.knob);
    e.click(text.centre_x(), text.centre_y());
    EXPECT_TRUE(e.edits.edits.empty()) << "opening the field edited";
    const WindowId focus = e.window.input_focus();
    EXPECT_EQ(focus, e.editor) << "the keyboard focus is not in the editor's window";
    e.type(c.typed);  // replaces the selected text
    e.key(HostWindow::Key::enter);
    // The plug-in's own conversion gives the expected value, so the test does not depend on how a
    // parameter's range is scaled.
    const double expected = e.instance.plugin.plain_to_normalized(c.id, c.plain);
    const std::vector<double> values = gesture(e.edits.edits, c.id, c.typed);
    // One performed value means three edits in all: the keystrokes must not have sent values of
    // their own.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], expected, 1e-12);
    EXPECT_NEAR(e.normalized(c.id), expected, 1e-12);
  }
}

TEST_F(EditorWindow, RefusedTypedValueKeepsTheFieldOpenAndEscapeCancels)
{
  OpenEditor e;
  ASSERT_NE(e.editor, 0u);
  const Rect knob = Layout::knob(0, 1, true);  // Attack ch1, 1 to 100 ms
  const Rect text = Layout::text_area(knob);
  const Image closed = e.capture();
  // With no red at the start, red found later can only come from the refusal's mark.
  ASSERT_EQ(red_pixels(closed, text), 0) << "red in the text area before any refusal";

  // The only click before the refusals. Each later round types into the same field, so it also
  // proves that the previous refusal left it open.
  e.click(text.centre_x(), text.centre_y());
  // Attack runs from 1 to 100 ms: the list holds no number, one above, two below, and "25 db",
  // whose number would fit, so that only its unit can be the reason to refuse it.
  for(const char* refused : {"abc", "500", "0.5", "-3", "25 db"})
  {
    SCOPED_TRACE(refused);
    e.clear_field();
    e.type(refused);
    e.key(HostWindow::Key::enter);
    e.settle(2);
    // The record is not cleared between rounds, so this covers everything since the editor opened.
    EXPECT_TRUE(e.edits.edits.empty()) << "a refused value was applied";
    EXPECT_GT(red_pixels(e.capture(), text), 20) << "the refused field is not marked red";
  }
  // Still open: a valid value now goes through.
  e.clear_field();
  e.type("30");
  e.key(HostWindow::Key::enter);
  // Still the record from the opening on: a beginEdit left over from a refusal would make this
  // gesture fail.
  const std::vector<double> values = gesture(e.edits.edits, P::attack_ch1, "valid after refusals");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], e.instance.plugin.plain_to_normalized(P::attack_ch1, 30.0), 1e-12);

  // Escape closes without an edit and leaves the picture as it was without the field.
  e.settle(2);
  // Taken anew instead of using `closed`, which shows the value from before 30 was applied.
  const Image before = e.capture();
  e.edits.edits.clear();
  e.click(text.centre_x(), text.centre_y());
  // 77 lies within the range, so only Escape can be the reason that it is not applied.
  e.type("77");
  e.key(HostWindow::Key::escape);
  e.settle(2);
  EXPECT_TRUE(e.edits.edits.empty()) << "Escape applied the value";
  const Difference d = compare(e.capture(), before);
  EXPECT_EQ(d.pixels, 0) << "after Escape: " << describe(d);
  // Closed: typing reaches no field.
  e.type("40");
  // 40 is a valid value, so a field still open would turn this Enter into an edit.
  e.key(HostWindow::Key::enter);
  EXPECT_TRUE(e.edits.edits.empty()) << "typing after Escape edited";
}

TEST_F(EditorWindow, WindowShowsWhatTheOffscreenRendererDrawsOneTickAfterTheHostsChange)
{
  // How the values reach the plug-in: host automation through process, a state loaded through the
  // controller, or a program change through process.
  enum class Way
  {
    automation,
    state,
    preset,
  };
  struct Case
  {
    const char* what;
    Way way;
    std::vector<Setting> settings;
    // Read only when the way is `preset`.
    int preset = -1;
  };
  // The same strings serve both sides: plain() turns them into numbers for the host's automation
  // ("on" becomes 1), and the renderer receives the text.
  const std::vector<Setting> moved = {{"RMS ch1", "0"},          {"Attack ch1", "100"},       {"Threshold ch1", "-24"},
                                      {"Ratio ch1", "4"},        {"Color ch1", "0.3"},        {"Makeup Gain ch2", "12"},
                                      {"Dry/Wet", "0.5"},        {"Middle/Side processing", "on"},
                                      {"Enable Channel 2", "off"}};
  // The order counts under automation, where each setting gets its own block: the link is already
  // on when Attack ch2 moves.
  const std::vector<Setting> linked = {{"Link channels", "on"}, {"Attack ch2", "50"}, {"Quality ch2", "0.2"}};
  const Case cases[] = {
      {"as opened", Way::automation, {}},
      {"knobs and switches moved", Way::automation, moved},
      {"linked: six controls grayed", Way::automation, linked},
      {"a state loaded", Way::state, linked},
      {"factory preset 1", Way::preset, {}, 1},
      {"factory preset 2", Way::preset, {}, 2},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new instance for each case, so that no values carry over from the one before.
    OpenEditor e;
    ASSERT_NE(e.editor, 0u);
    std::vector<std::string> options;
    std::vector<Setting> settings;
    // mkstemp writes the final name over the X characters, so this must be a writable array. It is
    // declared outside the switch because the file is removed after rendering.
    char state_file[] = "/tmp/dravelin-editor-state.XXXXXX";
    switch(c.way)
    {
    case Way::automation:
      for(const Setting& s : c.settings)
        e.automate(param_id(e.instance.plugin, s.name), s.plain());
      settings = c.settings;
      break;
    case Way::state:
    {
      // The values are set on a second instance, so the editor's own instance learns of them only
      // through the loaded state.
      HostTest::Instance donor;
      for(const Setting& s : c.settings)
        donor.set_plain(param_id(donor.plugin, s.name), s.plain());
      // Parameter changes reach the plug-in with the next run, so this block must come before
      // get_state.
      donor.run(HostTest::silence(2, 64), 64);
      const std::vector<uint8_t> state = donor.plugin.get_state();
      ASSERT_EQ(e.instance.plugin.set_state(state), Steinberg::kResultOk);
      const int fd = mkstemp(state_file);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, state.data(), state.size()), static_cast<ssize_t>(state.size()));
      close(fd);
      // Set after mkstemp, since the strings copy the name as it is now. `settings` stays empty:
      // the state alone must account for the renderer's picture.
      options = {"--state", state_file};
      break;
    }
    case Way::preset:
      // Normalized position of the program: 1 gives 0.5 and 2 gives 1.0. An integer divisor would
      // turn the first into 0.
      e.instance.set_normalized(HostTest::preset_id, c.preset / 2.0);
      e.instance.run(HostTest::silence(4, 64), 64);
      options = {"--preset", std::to_string(c.preset)};
      break;
    }
    // The timer's next tick shows it: capture after one tick, without running the loop again.
    e.next_tick();
    // Gives the drawing, which travels on the editor's own connection, time to reach the server.
    // Running the loop instead could let another tick fire and hide a change drawn one tick late.
    std::this_thread::sleep_for(30ms);
    // The window's plain capture, not e.capture(), which waits until the pixels hold still and
    // would blur the one-tick limit.
    const Image window = e.window.capture(e.editor);
    const Image offscreen = render_offscreen(settings, options);
    // Only after the renderer has read the file, and only for this way: in the other cases the
    // name is still the unfilled template.
    if(c.way == Way::state)
      unlink(state_file);
    const Difference d = compare(window, offscreen);
    // The pictures are named by the case's index in the table, 0 for "as opened", which works
    // because c refers to the array's own element.
    if(d.pixels != 0)
      keep_pictures(std::string("picture-") + std::to_string(&c - cases), window, offscreen);
    EXPECT_EQ(d.pixels, 0) << describe(d);
  }
}
