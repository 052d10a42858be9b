// Shared pieces of the window tests: an instance with its editor embedded in a host window, mouse and
// keyboard gestures, the editor's control rectangles, and the offscreen renderer.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/HostTestSupport.h"
#include "tests/host/linux/EditorHost.h"

namespace EditorTest
{
  using namespace EditorHost;

  /// Left, top, right, bottom in editor pixels; right and bottom exclusive.
  struct Rect
  {
    int left, top, right, bottom;
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
  };

  /// The editor's controls as the layout places them.
  struct Control
  {
    const char* name;
    ParamID id;
    Rect rect;
  };
  namespace Layout
  {
    inline constexpr int column = 103;
    /// A knob of the top (row 0) or bottom (row 1) row, column 0 to 8; text knobs are 99 pixels tall.
    inline Rect knob(int row, int col, bool text)
    {
      const int left = 233 + col * column, top = row == 0 ? 40 : 160;
      return {left, top, left + 78, top + (text ? 99 : 78)};
    }
    /// The knob's image: the top 78 x 78 pixels.
    inline Rect image(const Rect& r) { return {r.left, r.top, r.left + 78, r.top + 78}; }
    /// A text knob's text area: the bottom 20 pixels.
    inline Rect text_area(const Rect& r) { return {r.left, r.bottom - 20, r.right, r.bottom}; }
    inline Rect dry_wet() { return {1160, 160, 1238, 238}; }
    inline Rect switch_at(int x, int y) { return {x, y, x + 47, y + 13}; }
  }

  /// The Xlib errors of the test fail it: the host and the editor must cause none.
  class WindowTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The editor's fontconfig keeps its configuration for the process (a plug-in must not call FcFini).
      // A desktop host has fontconfig loaded anyway; so does this one, so that the library stays mapped
      // after the module is unloaded and the sanitizer's leak suppression can name it.
      dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
      install_error_handler();
      x_errors().clear();
    }
    void TearDown() override
    {
      EXPECT_TRUE(x_errors().empty()) << "X errors: " << describe(x_errors());
      x_errors().clear();
    }
  };

  /// A running instance (4 in, 2 out, active) whose editor is open in a host window at x, y of the
  /// screen (1600 x 1200; by default with room above and below for long drags: the pointer stops at the
  /// screen's edges). Edits are recorded in `edits`; parameter changes set on `instance` reach the
  /// plug-in with the next `instance.run`.
  struct OpenEditor
  {
    explicit OpenEditor(int x = 100, int y = 450);
    ~OpenEditor();

    Steinberg::Vst::IEditController* controller() const { return instance.plugin.controller(); }
    double normalized(ParamID id) const { return controller()->getParamNormalized(id); }

    /// Lets the editor handle what the server delivered, and at least `ticks` of its 40 ms timer pass.
    void settle(int ticks = 0);
    /// Runs the loop until the editor's timer has fired once more.
    void next_tick();
    /// Host automation: one block through process that sets `id` to the plain value `plain`.
    void automate(ParamID id, double plain);

    // Gestures at editor coordinates, each followed by settle().
    void click(int x, int y);
    /// Press at x, y, move by dx, dy in `steps` equal steps, release.
    void drag(int x, int y, int dx, int dy, int steps);
    void type(const std::string& text);
    void key(HostWindow::Key key);
    void clear_field();  // Backspace, enough times to empty the text field

    /// The window's pixels once they hold still: the editor's drawing travels on its own connection, so
    /// the last of it may still be on its way to the server.
    Image capture();

    EditRecorder edits;  // declared before the instance: it must outlive it
    HostTest::Instance instance;
    RunLoop loop;
    HostWindow window;
    EmbeddedView view;
    WindowId editor = 0;
  };

  /// The pixels of `editor` in `window` once they hold still: the editor's drawing travels on its own
  /// connection, so the last of it may still be on its way to the server.
  Image still_capture(RunLoop& loop, const HostWindow& window, WindowId editor);
  /// Press at x, y of `editor`, move by dx, dy in `steps` equal steps, release; the loop runs after each.
  void drag(RunLoop& loop, HostWindow& window, WindowId editor, int x, int y, int dx, int dy, int steps);

  /// The parameter id of a name as the host sees it ("Attack ch1"); fails the test when unknown.
  ParamID param_id(Vst3Host::Plugin& plugin, const std::string& name);

  /// A setting as dravelin-render takes it: "NAME=VALUE", VALUE plain (or "on"/"off").
  struct Setting
  {
    std::string name;
    std::string value;
    std::string argument() const { return name + "=" + value; }
    double plain() const { return value == "on" ? 1.0 : value == "off" ? 0.0 : std::stod(value); }
  };

  /// Runs `dravelin-render --editor` with `options` (such as "--preset", "1") and the settings, and
  /// answers the picture it wrote.
  Image render_offscreen(const std::vector<Setting>& settings, const std::vector<std::string>& options = {});

  /// Pixels inside `area` that are clearly red (the mark of a refused typed value).
  int red_pixels(const Image& image, const Rect& area);

  /// Writes `window` and `offscreen` beside the test for a look when they differ.
  void keep_pictures(const std::string& stem, const Image& window, const Image& offscreen);
}
