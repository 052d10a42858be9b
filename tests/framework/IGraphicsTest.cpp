// The editor layer without a window: frames per value, dirty tracking, the drag law, switches, the
// typed-value parser and PNG decoding.
#include "framework/IGraphics.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IControls.h"
#include "framework/IGraphicsPlatform.h"
#include "framework/IPNG.h"
#include "framework/IPlugBase.h"

namespace
{
  // The order matters: the tests compare recorded strings such as "begin 2", where 2 is the value
  // of level, and param_count, being last, equals the number of parameters.
  enum Param { toggle, duration, level, param_count };

  /// A switch, a 0..100 ms duration of shape 2 and a -40..0 dB level; records the edits it is sent.
  class EditedPlug : public IPlugBase, public IEditHost
  {
  public:
    // Each init call needs a parameter slot to exist already, which the identity handed to the
    // base class asks for through n_params. Registering the object as its own edit host brings the
    // gestures made on a control back into the three recording methods below.
    EditedPlug() : IPlugBase(identity())
    {
      get_param(toggle)->init_bool("Switch", false);
      get_param(duration)->init_double("Time", 10, 0, 100, 0.1, "ms", 2);
      get_param(level)->init_double("Level", 0, -40, 0, 0.1, "dB");
      set_edit_host(this);
    }
    void process_block(const double* const*, double* const*, int) override {}
    void on_param_change(int index) override { changes.push_back(index); }

    // Gestures are stored as text in one list, so a test can compare the order of begin, perform
    // and end with a single equality.
    void begin_edit(int index) override { edits.push_back("begin " + std::to_string(index)); }
    // Each call adds one entry to both lists, so performed holds the values of the "perform"
    // entries in the same order.
    void perform_edit(int index, double normalized) override
    {
      edits.push_back("perform " + std::to_string(index));
      performed.push_back(normalized);
    }
    void end_edit(int index) override { edits.push_back("end " + std::to_string(index)); }

    std::vector<std::string> edits;
    std::vector<double> performed;
    std::vector<int> changes;

  private:
    // Static because it runs while the base class is being constructed, before any member of this
    // class exists.
    static IPlugIdentity identity()
    {
      IPlugIdentity id;
      id.channel_io = "2-2";
      id.n_params = param_count;
      return id;
    }
  };

  /// A 10-pixel-wide bitmap whose frame k is filled with the opaque pixel 0xFF0000kk.
  IBitmap numbered_frames(int frames, int height)
  {
    ICanvas canvas(10, height);
    for(int k = 0; k < frames; ++k)
    {
      // The band edges come from the same frame_top the tests check, and the last band runs to the
      // bitmap's end so that no row stays unfilled. With 27 rows in 2 frames the bands are rows 0
      // to 13 and 14 to 26.
      const int top = frame_top(k, height, frames);
      const int bottom = k + 1 < frames ? frame_top(k + 1, height, frames) : height;
      canvas.fill({0, top, 10, bottom}, 0xFF000000u | static_cast<uint32_t>(k), canvas.bounds());
    }
    return IBitmap::from_canvas(std::move(canvas), frames);
  }

  // Redraws everything and reads the control's top left pixel. With the alpha masked off, that
  // pixel is the frame number numbered_frames painted, provided that nothing else is drawn over
  // the corner.
  uint32_t frame_shown(IGraphics& graphics, const IControl& control)
  {
    return graphics.draw_all().pixel(control.get_rect().L, control.get_rect().T) & 0xFFFFFF;
  }
}

TEST(IGraphics, KnobShowsTheFrameOfItsNormalizedValue)
{
  struct Case
  {
    int frames;
    double normalized;
    // The expected frame is the integer part of n * (N - 1) + 0.5. For 20 frames at 0.5 that is
    // 9.5 + 0.5 = 10, and for 19 frames 9 + 0.5 = 9.5, so 9. At 1.0 it gives N - 1, the last
    // frame, and never N.
    int frame;
  };
  // Just below a boundary, where n * (N - 1) + 0.5 reaches the next integer, and at it.
  const Case cases[] = {
    {20, 0.0, 0},   {20, 0.5, 10}, {20, 1.0, 19}, {20, 0.5 / 19 - 1e-9, 0},
    {20, 0.5 / 19, 1}, {20, 18.5 / 19 - 1e-9, 18}, {20, 18.5 / 19, 19},
    {19, 0.0, 0},   {19, 0.5, 9},  {19, 1.0, 18}, {19, 0.5 / 18 - 1e-9, 0},
    {19, 9.5 / 18, 10}, {19, 9.5 / 18 - 1e-9, 9}, {19, 17.5 / 18 - 1e-9, 17},
  };
  for(const Case& c : cases)
  {
    EditedPlug plug;
    IGraphics graphics(plug, 40, 1600, 25);
    // 78 rows for each frame, so the control's rectangle below is one frame high, 7 + 78 = 85,
    // however many frames there are.
    const IBitmap bitmap = numbered_frames(c.frames, 78 * c.frames);
    // Bound to no parameter of the plug-in, so the value is exactly the one set.
    IControl* knob = graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 5, 7, 99, bitmap));
    EXPECT_EQ(knob->get_rect(), (IRECT{5, 7, 15, 85}));
    knob->set_value_from_plug(c.normalized);
    EXPECT_EQ(frame_shown(graphics, *knob), static_cast<uint32_t>(c.frame))
        << c.frames << " frames at " << c.normalized;
  }
}

TEST(IGraphics, FrameBandsStartAtTheRoundedRowAndFewFramesShowTheTop)
{
  // 27 rows in 2 frames: each frame is 13 rows high, the second starts at row 13.5 rounded, 14.
  EXPECT_EQ(frame_top(1, 27, 2), 14);
  EditedPlug plug;
  IGraphics graphics(plug, 40, 40, 25);
  // Three colours tell the possible starts of the second frame apart: rows 0 to 12 are AA, row 13
  // is BB and rows 14 to 26 are CC. A second frame cut at row 13 would show BB in its first row.
  ICanvas rows(10, 27, 0xFF0000AA);
  rows.fill({0, 13, 10, 14}, 0xFF0000BB, rows.bounds());
  rows.fill({0, 14, 10, 27}, 0xFF0000CC, rows.bounds());
  IControl* on_off = graphics.attach_control(
      std::make_unique<ISwitchControl>(&plug, 0, 0, toggle, IBitmap::from_canvas(std::move(rows), 2)));
  EXPECT_EQ(on_off->get_rect(), (IRECT{0, 0, 10, 13}));
  // The parameter is changed directly and no sync call follows, so the frame seen below also
  // depends on draw_all fetching the value.
  plug.get_param(toggle)->set(1);
  const ICanvas& canvas = graphics.draw_all();
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF0000CCu);
  EXPECT_EQ(canvas.pixel(0, 12), 0xFF0000CCu);
  EXPECT_EQ(canvas.pixel(0, 13), 0xFF000000u) << "one frame high";

  // One frame: the top whatever the value.
  IGraphics single(plug, 40, 100, 25);
  IControl* still = single.attach_control(
      std::make_unique<IKnobMultiControl>(&plug, 0, 0, duration, numbered_frames(1, 78)));
  // With N = 1 the frame law gives 1.0 * 0 + 0.5, which truncates to frame 0 even at the top of
  // the range.
  plug.get_param(duration)->set_normalized(1.0);
  EXPECT_EQ(frame_shown(single, *still), 0u);
}

TEST(IGraphics, RedrawsOnlyWhatChangedAndDimsGrayedControls)
{
  EditedPlug plug;
  IGraphics graphics(plug, 100, 100, 25);
  ICanvas white(100, 100, 0xFFFFFFFF);
  // Attached first so that it lies beneath both knobs, and given parameter index -1 so that no
  // parameter change can make it dirty. Its white is what a dimmed knob lets through.
  graphics.attach_control(std::make_unique<IBitmapControl>(&plug, 0, 0, -1, IBitmap::from_canvas(white, 1)));
  IControl* a = graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 0, 0, duration, numbered_frames(20, 1560)));
  IControl* b = graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 50, 0, level, numbered_frames(20, 1560)));

  // The first draw after opening must report the whole window as one rectangle. The second must
  // report nothing, which shows that drawing clears the dirty state.
  graphics.open();
  EXPECT_EQ(graphics.draw_dirty(), (std::vector<IRECT>{{0, 0, 100, 100}}));
  EXPECT_TRUE(graphics.draw_dirty().empty()) << "nothing changed";
  plug.get_param(level)->set_normalized(0.5);
  EXPECT_EQ(graphics.draw_dirty(), (std::vector<IRECT>{b->get_rect()}));

  // The pixel lies inside a. Its parameter is at 10 of 100 ms with shape 2, so the normalized
  // value is about 0.316 and the frame 0.316 * 19 + 0.5 = 6.5, so 6. The blue byte is therefore
  // small, and mixing in white has to raise it.
  const uint32_t normal = graphics.canvas().pixel(1, 1);
  a->gray_out(true);
  EXPECT_EQ(graphics.draw_dirty(), (std::vector<IRECT>{a->get_rect()}));
  const uint32_t dimmed = graphics.canvas().pixel(1, 1);
  EXPECT_NE(dimmed, normal);
  EXPECT_GT(dimmed & 0xFF, normal & 0xFF) << "the white background shows through";
  a->gray_out(false);
  graphics.draw_dirty();
  // Exact equality holds only if the knob is composed afresh over the background; painting over
  // the dimmed pixels with partial alpha would leave a trace.
  EXPECT_EQ(graphics.canvas().pixel(1, 1), normal);
}

TEST(IGraphics, DragMovesAQuarterOfTheRangePer64PixelsAndSendsOneGesture)
{
  EditedPlug plug;
  IGraphics graphics(plug, 100, 100, 25);
  IControl* knob = graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 0, 0, level, numbered_frames(20, 1560)));
  // Level starts at its maximum, 0 dB, where an upward drag could change nothing. The middle
  // leaves room for the quarter of the range measured below, and the sync carries it to the knob,
  // since this test never draws.
  plug.get_param(level)->set_normalized(0.5);
  graphics.sync_from_params();

  graphics.on_mouse_down(5, 50);
  // Sixty-four moves of one pixel, each worth 0.25 / 64 = 1/256, take the value from 0.5 to 0.75.
  // The last ones have a negative y, so the drag must go on outside the control and the window.
  for(int y = 49; y >= 50 - 64; --y)
    graphics.on_mouse_drag(7, y);  // sideways travel counts for nothing
  EXPECT_DOUBLE_EQ(knob->get_value(), 0.75);
  EXPECT_DOUBLE_EQ(plug.get_param(level)->get_normalized(), 0.75);
  // From y = -14 to -200 is 186 pixels, or about 0.73, which would give 1.48 without the clamp.
  graphics.on_mouse_drag(7, -200);  // far up: clamped at the top
  graphics.on_mouse_drag(7, -300);  // no change, no edit
  graphics.on_mouse_up(7, -300);
  EXPECT_DOUBLE_EQ(plug.get_param(level)->get(), 0.0);
  // 64 single steps and the clamped jump make 65 performs; begin and end bring the list to 67. The
  // move to -300 adds nothing because the value is already 1.0.
  ASSERT_EQ(plug.edits.size(), 64u + 1 + 2);
  EXPECT_EQ(plug.edits.front(), "begin 2");
  EXPECT_EQ(plug.edits[1], "perform 2");
  EXPECT_EQ(plug.edits.back(), "end 2");
  EXPECT_DOUBLE_EQ(plug.performed.back(), 1.0);
  EXPECT_EQ(plug.changes.size(), 65u) << "every change reaches the plug-in";

  // A press without motion: begin and end only.
  plug.edits.clear();
  graphics.on_mouse_down(5, 50);
  graphics.on_mouse_up(5, 50);
  EXPECT_EQ(plug.edits, (std::vector<std::string>{"begin 2", "end 2"}));

  // A grayed control and a press beside every control do nothing.
  plug.edits.clear();
  knob->gray_out(true);
  graphics.on_mouse_down(5, 50);
  graphics.on_mouse_drag(5, 0);
  graphics.on_mouse_up(5, 0);
  graphics.on_mouse_down(90, 90);
  graphics.on_mouse_up(90, 90);
  EXPECT_TRUE(plug.edits.empty());
}

TEST(IGraphics, HostChangesDuringADragDoNotMoveTheKnobUnderTheMouse)
{
  EditedPlug plug;
  IGraphics graphics(plug, 100, 100, 25);
  IControl* knob = graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 0, 0, level, numbered_frames(20, 1560)));
  graphics.on_mouse_down(5, 50);
  graphics.on_mouse_drag(5, 40);
  const double dragged = knob->get_value();
  // Stands for host automation: the parameter is written directly while the button is still down,
  // and the draw that follows would normally copy it into the knob.
  plug.get_param(level)->set_normalized(0.1);
  graphics.draw_dirty();
  EXPECT_EQ(knob->get_value(), dragged);
  graphics.on_mouse_up(5, 40);
  graphics.draw_dirty();
  // The release must not write the dragged value back, so the next draw finds the host's 0.1 still
  // in the parameter.
  EXPECT_DOUBLE_EQ(knob->get_value(), 0.1);
}

TEST(IGraphics, SwitchClickTogglesAsOneEdit)
{
  EditedPlug plug;
  IGraphics graphics(plug, 100, 100, 25);
  graphics.attach_control(std::make_unique<ISwitchControl>(&plug, 10, 10, toggle, numbered_frames(2, 27)));
  // Two clicks in a row cover both directions. The lists are cleared on each pass, so each click
  // is checked as a complete gesture of its own.
  for(const double expected : {1.0, 0.0})
  {
    plug.edits.clear();
    plug.performed.clear();
    graphics.on_mouse_down(12, 12);
    graphics.on_mouse_up(12, 12);
    EXPECT_EQ(plug.edits, (std::vector<std::string>{"begin 0", "perform 0", "end 0"}));
    EXPECT_EQ(plug.performed, std::vector<double>{expected});
    EXPECT_EQ(plug.get_param(toggle)->get(), expected);
  }
}

TEST(IGraphics, ClosingTheWindowEndsAnEditInProgress)
{
  EditedPlug plug;
  IGraphics graphics(plug, 100, 100, 25);
  graphics.attach_control(std::make_unique<IKnobMultiControl>(&plug, 0, 0, level, numbered_frames(20, 1560)));
  graphics.open();
  graphics.draw_dirty();
  graphics.on_mouse_down(5, 50);
  graphics.on_mouse_drag(5, 45);
  graphics.close();
  EXPECT_EQ(plug.edits.back(), "end 2");
  EXPECT_TRUE(graphics.canvas().empty()) << "the back buffer is given back";
  // The gesture already ended in close, so this late release must not send a second end. The last
  // entry would read the same with a duplicate, which is why the entries are counted as well.
  graphics.on_mouse_up(5, 45);
  EXPECT_EQ(plug.edits.back(), "end 2");
  EXPECT_EQ(std::count(plug.edits.begin(), plug.edits.end(), "end 2"), 1);
}

TEST(IGraphics, TypedValuesAreNumbersInRangeWithAnOptionalUnit)
{
  EditedPlug plug;
  const IParam& param = *plug.get_param(duration);  // 0 .. 100 ms
  struct Case
  {
    const char* text;
    const char* unit;
    bool accepted;
    double value;
  };
  // Both ends of the range are accepted, and 100.01 is refused rather than clamped. A unit is
  // matched without regard to case but must be the expected one, so "25 ms" fails when the unit is
  // empty. "2,5" must be refused as a whole, not read as 2.
  const Case cases[] = {
    {"25", "ms", true, 25},       {" 25 ms ", "ms", true, 25}, {"25ms", "ms", true, 25},
    {"25 MS", "ms", true, 25},    {"+7.5", "ms", true, 7.5},   {"1e1", "ms", true, 10},
    {"0", "ms", true, 0},         {"100", "ms", true, 100},    {"100.01", "ms", false, 0},
    {"-1", "ms", false, 0},       {"25 dB", "ms", false, 0},   {"25 ms", "", false, 0},
    {"abc", "ms", false, 0},      {"", "ms", false, 0},        {"ms", "ms", false, 0},
    {"nan", "ms", false, 0},      {"inf", "ms", false, 0},     {"2,5", "ms", false, 0},
  };
  for(const Case& c : cases)
  {
    // A start value outside 0 to 100 proves that an accepted text really wrote its result.
    double value = -123;
    EXPECT_EQ(IGraphics::parse_typed_value(param, c.text, c.unit, value), c.accepted) << '"' << c.text << '"';
    if(c.accepted)
    {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(IGraphicsPNG, DecodesTheModulesBitmapsAndRefusesOtherBytes)
{
  struct Resource
  {
    int id;
    int width;
    int height;
  };
  for(const Resource& r : {Resource{101, 1261, 280}, {102, 78, 1560}, {103, 78, 1482}, {104, 47, 27}})
  {
    const auto bytes = IGraphicsPlatform::find_resource(nullptr, r.id, nullptr);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(IPNG::read_size(bytes, width, height)) << r.id;
    EXPECT_EQ(width, r.width);
    EXPECT_EQ(height, r.height);
    ICanvas canvas;
    ASSERT_TRUE(IPNG::decode(bytes, canvas));
    EXPECT_EQ(canvas.width(), r.width);
    EXPECT_EQ(canvas.height(), r.height);
    // Premultiplied: no colour component exceeds the alpha.
    for(int y = 0; y < canvas.height(); y += 7)
      for(int x = 0; x < canvas.width(); x += 3)
      {
        // Alpha sits in the top byte. A pixel of 0x80800000 passes, while 0x80810000 would fail
        // because its red exceeds its alpha. Only a grid of pixels is sampled.
        const uint32_t p = canvas.pixel(x, y);
        const uint32_t alpha = p >> 24;
        ASSERT_LE(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}), alpha) << r.id << " at " << x << "," << y;
      }
    // A cut file decodes to nothing.
    EXPECT_FALSE(IPNG::decode(bytes.first(bytes.size() / 2), canvas));
    // The canvas still held the full picture from the decode above, so a failed decode has to
    // clear it, not just return false.
    EXPECT_TRUE(canvas.empty());
  }
  EXPECT_TRUE(IGraphicsPlatform::find_resource(nullptr, 105, nullptr).empty());
  // The remaining 29 bytes are zero. The array is longer than the 8-byte PNG signature, so it is
  // refused for its content and not for being too short.
  const uint8_t not_png[32] = {1, 2, 3};
  ICanvas canvas;
  EXPECT_FALSE(IPNG::decode(not_png, canvas));
}
