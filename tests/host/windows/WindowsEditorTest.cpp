// The editor in a host's HWND, as a Windows host drives it: a top-level window of ours, the view attached
// to it, mouse and keyboard messages posted to the editor's window and pumped as a host's loop does. Edits
// must reach the host's IComponentHandler; the window must show what the view draws offscreen.
// Needs a display (under wine: an X server, e.g. Xvfb).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/IEditorPicture.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/windows/WindowCapture.h"

using namespace HostTest;
using namespace Steinberg;

namespace DravelinView
{
  DEF_CLASS_IID(IEditorPicture)
}

namespace
{
  constexpr int width = 1261;
  constexpr int height = 280;

  /// Runs the thread's message loop for `milliseconds`: timers fire and posted messages arrive.
  void pump(int milliseconds)
  {
    const DWORD until = GetTickCount() + static_cast<DWORD>(milliseconds);
    while(static_cast<LONG>(until - GetTickCount()) > 0)
    {
      MSG message;
      while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
  }

  LPARAM at(int x, int y)
  {
    return MAKELPARAM(x, y);
  }

  /// The host's side: a top-level window whose client area holds the editor, and the attached view.
  class EditorHost : public testing::Test
  {
  protected:
    void SetUp() override
    {
      WNDCLASSW description{};
      description.lpfnWndProc = DefWindowProcW;
      description.hInstance = GetModuleHandleW(nullptr);
      description.lpszClassName = L"DravelinTestHost";
      RegisterClassW(&description);  // a second test finds it registered
      RECT frame{0, 0, width, height};
      AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
      top = CreateWindowW(L"DravelinTestHost", L"Dravelin test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                          frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
      ASSERT_NE(top, nullptr);
      pump(100);

      view = plugin.plugin.controller()->createView("editor");
      ASSERT_NE(view, nullptr);
      ASSERT_EQ(view->attached(top, kPlatformTypeHWND), kResultOk);
      editor = GetWindow(top, GW_CHILD);
      ASSERT_NE(editor, nullptr);
      pump(200);
      plugin.plugin.handler_log() = {};
    }

    void TearDown() override
    {
      if(view != nullptr)
      {
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);  // the editor's window is gone
        view->release();
      }
      if(top != nullptr)
        DestroyWindow(top);
    }

    void press(int x, int y) { PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y)); }
    void drag(int x, int y) { PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, at(x, y)); }
    void release(int x, int y) { PostMessageW(editor, WM_LBUTTONUP, 0, at(x, y)); }
    void type(const char* text)
    {
      for(; *text != 0; ++text)
        PostMessageW(editor, WM_CHAR, static_cast<WPARAM>(*text), 1);
    }

    Vst3Host::HandlerLog& log() { return plugin.plugin.handler_log(); }

    Instance plugin{4, 64};
    HWND top = nullptr;
    HWND editor = nullptr;
    IPlugView* view = nullptr;
  };
}

TEST_F(EditorHost, AttachesAChildWindowOfTheEditorsSize)
{
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(GetParent(editor), top);
  EXPECT_NE(GetWindowLongW(editor, GWL_STYLE) & WS_CHILD, 0);
  RECT client{};
  GetClientRect(editor, &client);
  EXPECT_EQ(client.right - client.left, width);
  EXPECT_EQ(client.bottom - client.top, height);
}

TEST_F(EditorHost, DraggingAKnobSwitchAndTypedValueReachTheComponentHandler)
{
  // "Attack ch1" (5): its knob image is the top 78 x 78 of 336, 40, 414, 139. 64 pixels up raise it by
  // 64 / (64 * 4) of the range, in steps.
  const double before = plugin.plugin.get_normalized(5);
  press(375, 79);
  for(int step = 1; step <= 8; ++step)
    drag(375 + step, 79 - 8 * step);  // horizontal travel counts for nothing
  release(383, 15);
  pump(100);
  ASSERT_EQ(log().begin_edits, (std::vector<Vst3Host::ParamID>{5}));
  ASSERT_EQ(log().end_edits, (std::vector<Vst3Host::ParamID>{5}));
  ASSERT_FALSE(log().perform_edits.empty());
  for(const auto& [id, value] : log().perform_edits)
    EXPECT_EQ(id, 5u);
  EXPECT_NEAR(log().perform_edits.back().second, before + 0.25, 1e-12);
  EXPECT_EQ(plugin.plugin.get_normalized(5), log().perform_edits.back().second);

  // "Middle/Side processing" (0), the switch at 40, 82, 87, 95: a click toggles it on.
  log() = {};
  press(63, 88);
  release(63, 88);
  pump(100);
  EXPECT_EQ(log().begin_edits, (std::vector<Vst3Host::ParamID>{0}));
  EXPECT_EQ(log().perform_edits, (std::vector<std::pair<Vst3Host::ParamID, double>>{{0, 1.0}}));
  EXPECT_EQ(log().end_edits, (std::vector<Vst3Host::ParamID>{0}));

  // "RMS ch1" (4): a click on its text (233, 119, 311, 139) opens the field; a refused value sends nothing
  // and keeps it open, a valid one is one edit.
  log() = {};
  press(272, 129);
  release(272, 129);
  pump(50);
  EXPECT_EQ(GetFocus(), editor);  // the keyboard comes to the field
  type("9999\r");
  pump(50);
  EXPECT_TRUE(log().perform_edits.empty());
  for(int i = 0; i < 4; ++i)
    PostMessageW(editor, WM_CHAR, '\b', 1);
  type("25 ms\r");
  pump(100);
  ASSERT_EQ(log().perform_edits.size(), 1u);
  EXPECT_EQ(log().perform_edits[0].first, 4u);
  EXPECT_EQ(log().perform_edits[0].second, plugin.plugin.plain_to_normalized(4, 25));
  EXPECT_EQ(log().begin_edits, (std::vector<Vst3Host::ParamID>{4}));
  EXPECT_EQ(log().end_edits, (std::vector<Vst3Host::ParamID>{4}));
  EXPECT_NE(GetFocus(), editor);  // and goes back to the host once it closes
}

TEST_F(EditorHost, WindowShowsWhatTheViewDrawsOffscreen)
{
  // Values away from the defaults, set by the host: the window follows at its next redraw.
  plugin.set_plain(DravelinParams::threshold_ch1, -30);
  plugin.set_plain(DravelinParams::link_channels, 1);
  plugin.run(silence(4, 64), 64);
  pump(300);

  // The window's pixels as the screen has them.
  const std::vector<uint32_t> shown = WindowCapture::capture(editor, width, height);
  ASSERT_FALSE(shown.empty());

  // The same values drawn offscreen by the view. Both pictures come from one process and one GDI, so the
  // value texts are the same pixels too: the comparison is exact.
  void* picture = nullptr;
  ASSERT_EQ(view->queryInterface(DravelinView::IEditorPicture::iid, &picture), kResultOk);
  std::vector<uint32_t> drawn(static_cast<size_t>(width * height));
  ASSERT_EQ(static_cast<DravelinView::IEditorPicture*>(picture)->draw(drawn.data(), width, height), kResultOk);
  static_cast<DravelinView::IEditorPicture*>(picture)->release();

  int differing = 0;
  int first = -1;
  for(size_t i = 0; i < drawn.size(); ++i)
  {
    if((shown[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF))
    {
      if(first < 0)
        first = static_cast<int>(i);
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "first at x " << first % width << ", y " << first / width;
  // And the picture is the editor, not an empty window: the background bitmap has many colours.
  std::vector<uint32_t> colours(drawn.begin(), drawn.end());
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
}
