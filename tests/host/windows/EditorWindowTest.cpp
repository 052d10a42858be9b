// The editor in a Windows host window, driven only through VST 3 and window messages: a top-level
// window of ours is the parent, mouse and key messages go to the editor's child window as Windows would
// send them, edits arrive at the component handler, and captures of the window are kept (with the
// state they show) for the comparison with the offscreen pictures. Needs a display (under wine: an X
// server; scripts/test-windows.sh runs it on its own).
//
//   dravelin_windows_editor_tests.exe [gtest options] OUT   runs the window tests, keeps captures in OUT
//   dravelin_windows_editor_tests.exe [gtest options] --compare OUT
//                                  compares each OUT/<name>.bgra with OUT/<name>.png (drawn offscreen)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/IPNG.h"
#include "host/IEditorPicture.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/windows/WindowCapture.h"

namespace DravelinView
{
  DEF_CLASS_IID(IEditorPicture)
}

using namespace DravelinParams;
using HostTest::ParamID;

namespace
{
  constexpr int width = 1261;
  constexpr int height = 280;

  std::string output_folder;
  bool comparing = false;

  /// 0x00RRGGBB pixels, rows top down.
  using Image = std::vector<uint32_t>;

  struct Rect
  {
    int left, top, right, bottom;
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  };

  // Where the editor's layout puts the controls used here.
  const Rect softness_ch1_knob{748, 40, 826, 118};
  const Rect quality_ch1_knob{954, 40, 1032, 118};
  const Rect attack_ch1_knob{336, 40, 414, 139};
  const Rect release_ch1_knob{439, 40, 517, 139};
  const Rect attack_ch2_knob{336, 160, 414, 259};
  const Rect threshold_ch2_knob{542, 160, 620, 259};
  const Rect enable_ch2_switch{143, 202, 190, 215};
  const Rect link_switch{40, 202, 87, 215};

  Rect text_area(const Rect& knob) { return {knob.left, knob.bottom - 20, knob.right, knob.bottom}; }

  /// The value texts: the bottom 20 pixels of the ten text knobs.
  std::vector<Rect> value_text_areas()
  {
    std::vector<Rect> areas;
    for(const int top : {40, 160})
    {
      for(const int left : {233, 336, 439, 542, 645, 1057})
        areas.push_back(text_area({left, top, left + 78, top + 99}));
    }
    return areas;
  }

  /// Runs the thread's messages for `ms` milliseconds, as a host's loop does.
  void pump(int ms)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
      MSG message;
      while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(1);
    } while(std::chrono::steady_clock::now() < end);
  }

  /// Pixels of `area` that are clearly red (the refused value's frame).
  int red_pixels(const Image& image, const Rect& area)
  {
    int count = 0;
    for(int y = area.top; y < area.bottom; ++y)
    {
      for(int x = area.left; x < area.right; ++x)
      {
        const uint32_t p = image[static_cast<size_t>(y * width + x)];
        const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
        count += r > 160 && g < 90 && b < 90 ? 1 : 0;
      }
    }
    return count;
  }

  int differing_pixels(const Image& a, const Image& b, const Rect& area)
  {
    int count = 0;
    for(int y = area.top; y < area.bottom; ++y)
    {
      for(int x = area.left; x < area.right; ++x)
        count += a[static_cast<size_t>(y * width + x)] != b[static_cast<size_t>(y * width + x)] ? 1 : 0;
    }
    return count;
  }

  void write_file(const std::string& path, const void* bytes, size_t size)
  {
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    ASSERT_TRUE(file.good()) << "cannot write " << path;
  }

  std::vector<uint8_t> read_file(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  /// The host's top-level window, one for the whole run (wine takes a while to withdraw a window from
  /// the screen): a plain popup at the screen's corner, its client area the editor's size.
  /// A top-level host window of the editor's size at x, y of the screen.
  HWND make_host_window(int x, int y)
  {
    static const bool registered = [] {
      WNDCLASSEXW description{};
      description.cbSize = sizeof(description);
      description.lpfnWndProc = DefWindowProcW;
      description.hInstance = GetModuleHandleW(nullptr);
      description.lpszClassName = L"DravelinTestHost";
      return RegisterClassExW(&description) != 0;
    }();
    (void)registered;
    const HWND made = CreateWindowExW(0, L"DravelinTestHost", L"Dravelin test host", WS_POPUP | WS_VISIBLE, x, y,
                                      width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(made);
    pump(20);
    return made;
  }

  HWND host_window()
  {
    static const HWND window = make_host_window(0, 0);
    SetFocus(window);
    return window;
  }

  void post(HWND editor, UINT message, WPARAM w, int x, int y)
  {
    PostMessageW(editor, message, w, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
    pump(0);
  }

  /// Press, `steps` moves of dx, dy each, release, posted to `editor`; then at least one timer tick.
  void drag(HWND editor, int x, int y, int dx, int dy, int steps)
  {
    post(editor, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    for(int i = 1; i <= steps; ++i)
      post(editor, WM_MOUSEMOVE, MK_LBUTTON, x + i * dx, y + i * dy);
    post(editor, WM_LBUTTONUP, 0, x + steps * dx, y + steps * dy);
    pump(70);
  }

  /// What the screen shows of an editor's window.
  Image capture(HWND editor)
  {
    Image image = WindowCapture::capture(editor, width, height);
    image.resize(static_cast<size_t>(width * height));
    return image;
  }

  /// An instance whose editor is attached to a host window; the editor's edits land in `log()`.
  struct OpenEditor
  {
    OpenEditor()
    {
      view = Steinberg::owned(instance.plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor));
      if(view == nullptr)
        return;
      attach_result = view->attached(host, Steinberg::kPlatformTypeHWND);
      editor = GetWindow(host, GW_CHILD);
      settle(2);
    }
    ~OpenEditor()
    {
      if(view != nullptr && attach_result == Steinberg::kResultOk)
        view->removed();
    }

    Vst3Host::HandlerLog& log() { return instance.plugin.handler_log(); }
    double normalized(ParamID id) { return instance.plugin.controller()->getParamNormalized(id); }
    /// At least `ticks` of the editor's 40 ms timer.
    void settle(int ticks = 1) { pump(40 * ticks + 30); }

    void press(int x, int y) { post(editor, WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void move(int x, int y) { post(editor, WM_MOUSEMOVE, MK_LBUTTON, x, y); }
    void release(int x, int y) { post(editor, WM_LBUTTONUP, 0, x, y); }
    void click(int x, int y)
    {
      press(x, y);
      release(x, y);
      settle();
    }
    /// Press, `steps` moves of dx, dy each, release.
    void drag(int x, int y, int dx, int dy, int steps) { ::drag(editor, x, y, dx, dy, steps); }
    /// A key pressed and let go at the focused window; the host loop's TranslateMessage adds its
    /// character, if any.
    void key(WPARAM virtual_key)
    {
      const HWND focused = GetFocus();
      PostMessageW(focused, WM_KEYDOWN, virtual_key, 1);
      PostMessageW(focused, WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
      pump(0);
    }
    /// Characters as an input method delivers them to the focused window.
    void type(const std::string& text)
    {
      for(const char c : text)
        PostMessageW(GetFocus(), WM_CHAR, static_cast<WPARAM>(c), 1);
      settle();
    }

    /// What the screen shows of the editor's window.
    Image capture() { return ::capture(editor); }

    /// The module's own drawing of the editor at the current values, without a window.
    Image picture()
    {
      Image image(static_cast<size_t>(width * height));
      Steinberg::FUnknownPtr<DravelinView::IEditorPicture> drawing(view);
      EXPECT_TRUE(drawing);
      if(drawing)
      {
        EXPECT_EQ(drawing->draw(image.data(), width, height), Steinberg::kResultOk);
      }
      for(uint32_t& p : image)
        p &= 0xFFFFFF;
      return image;
    }

    /// The capture, checked against the module's own drawing of the same moment pixel for pixel: the
    /// same code and fonts draw both.
    Image check_picture(const std::string& name)
    {
      const Image image = capture();
      EXPECT_EQ(differing_pixels(image, picture(), {0, 0, width, height}), 0)
          << name << ": the window shows what the module draws";
      return image;
    }

    /// check_picture, and keeps the capture and the state it shows as OUT/<name>.bgra and
    /// OUT/<name>.state for the offscreen renderer.
    void keep(const std::string& name)
    {
      const Image image = check_picture(name);
      const std::vector<uint8_t> state = instance.plugin.get_state();
      write_file(output_folder + "/" + name + ".bgra", image.data(), image.size() * sizeof(uint32_t));
      write_file(output_folder + "/" + name + ".state", state.data(), state.size());
    }

    HostTest::Instance instance;
    const HWND host = host_window();
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::tresult attach_result = Steinberg::kResultFalse;
    HWND editor = nullptr;
  };

  class HwndEditor : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      if(comparing)
        GTEST_SKIP() << "comparing pictures only";
    }
  };

  // The window: a visible child of the host's window at (0, 0), the editor's size, with a class of its
  // own that goes with the last window; a second attach after removed opens it again.
  TEST_F(HwndEditor, OpensAChildWindowAndTakesItAway)
  {
    OpenEditor open;
    ASSERT_NE(open.view, nullptr);
    EXPECT_EQ(open.view->isPlatformTypeSupported(Steinberg::kPlatformTypeHWND), Steinberg::kResultTrue);
    EXPECT_EQ(open.view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultFalse);
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    ASSERT_NE(open.editor, nullptr);
    EXPECT_EQ(GetParent(open.editor), open.host);
    EXPECT_TRUE(IsWindowVisible(open.editor));
    EXPECT_TRUE(GetWindowLongW(open.editor, GWL_STYLE) & WS_CHILD);
    RECT client{};
    GetClientRect(open.editor, &client);
    EXPECT_EQ(client.right - client.left, width);
    EXPECT_EQ(client.bottom - client.top, height);
    POINT corner{0, 0};
    MapWindowPoints(open.editor, open.host, &corner, 1);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);

    // What the screen shows is what the window paints when asked to print itself.
    const Image shown = open.capture();
    Image printed(shown.size());
    {
      HDC screen = GetDC(open.editor);
      HDC memory = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
      HGDIOBJ previous = SelectObject(memory, bitmap);
      SendMessageW(open.editor, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
      BITMAPINFO info = WindowCapture::top_down_dib(width, height);
      SelectObject(memory, previous);
      GetDIBits(memory, bitmap, 0, height, printed.data(), &info, DIB_RGB_COLORS);
      for(uint32_t& p : printed)
        p &= 0xFFFFFF;
      DeleteObject(bitmap);
      DeleteDC(memory);
      ReleaseDC(open.editor, screen);
    }
    EXPECT_EQ(differing_pixels(shown, printed, {0, 0, width, height}), 0);
    EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint32_t p) { return p != 0; }), width * height / 2)
        << "the window shows the editor";
    Image colours = shown;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100) << "the background bitmap's colours";
    open.keep("opened");

    wchar_t class_name[256] = {};
    ASSERT_GT(GetClassNameW(open.editor, class_name, 256), 0);
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(open.editor, GWLP_HINSTANCE));
    WNDCLASSEXW found{};
    found.cbSize = sizeof(found);
    EXPECT_TRUE(GetClassInfoExW(module, class_name, &found));

    const HWND first = open.editor;
    ASSERT_EQ(open.view->removed(), Steinberg::kResultOk);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(GetWindow(open.host, GW_CHILD), nullptr);
    EXPECT_FALSE(GetClassInfoExW(module, class_name, &found)) << "the class goes with the last window";

    ASSERT_EQ(open.view->attached(open.host, Steinberg::kPlatformTypeHWND), Steinberg::kResultOk);
    open.editor = GetWindow(open.host, GW_CHILD);
    ASSERT_NE(open.editor, nullptr);
    open.settle(2);
    EXPECT_EQ(differing_pixels(open.capture(), shown, {0, 0, width, height}), 0);
    EXPECT_TRUE(open.log().begin_edits.empty() && open.log().perform_edits.empty());
  }

  // Hosts that destroy their window before removing the view: the editor's window went with it, and
  // removed gives back the rest (the class) without touching the window again.
  TEST_F(HwndEditor, HostWindowGoesFirst)
  {
    HostTest::Instance instance;
    const HWND container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                           host_window(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(container, nullptr);
    Steinberg::IPtr<Steinberg::IPlugView> view =
        Steinberg::owned(instance.plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor));
    ASSERT_EQ(view->attached(container, Steinberg::kPlatformTypeHWND), Steinberg::kResultOk);
    const HWND editor = GetWindow(container, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    pump(100);
    wchar_t class_name[256] = {};
    ASSERT_GT(GetClassNameW(editor, class_name, 256), 0);
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(editor, GWLP_HINSTANCE));

    DestroyWindow(container);
    EXPECT_FALSE(IsWindow(editor));
    pump(100);  // timer ticks would find no window
    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    WNDCLASSEXW found{};
    found.cbSize = sizeof(found);
    EXPECT_FALSE(GetClassInfoExW(module, class_name, &found));
    ASSERT_EQ(view->attached(host_window(), Steinberg::kPlatformTypeHWND), Steinberg::kResultOk) << "opens again";
    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
  }

  // Knobs follow the vertical travel, 256 pixels for the whole range, while the window holds the mouse:
  // a drag that leaves the window (negative coordinates) still counts, and stops at the range's end.
  TEST_F(HwndEditor, DraggingKnobs)
  {
    OpenEditor open;
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    open.instance.plugin.controller()->setParamNormalized(softness_ch1, 0.25);
    open.instance.plugin.controller()->setParamNormalized(quality_ch1, 0.5);
    open.settle();

    const int x = softness_ch1_knob.centre_x(), y = softness_ch1_knob.centre_y();
    open.press(x, y);
    EXPECT_EQ(GetCapture(), open.editor) << "the window holds the mouse while dragging";
    for(int i = 1; i <= 8; ++i)
      open.move(x + 3 * i, y - 8 * i);  // 8 pixels up a step; sideways travel is ignored
    open.release(x + 24, y - 64);
    EXPECT_NE(GetCapture(), open.editor);
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{softness_ch1});
    ASSERT_EQ(open.log().perform_edits.size(), 8u);
    for(size_t i = 0; i < 8; ++i)
    {
      EXPECT_EQ(open.log().perform_edits[i].first, static_cast<ParamID>(softness_ch1));
      EXPECT_DOUBLE_EQ(open.log().perform_edits[i].second, 0.25 + static_cast<double>(i + 1) * 8.0 / 256.0);
    }
    EXPECT_EQ(open.log().end_edits, std::vector<ParamID>{softness_ch1});

    open.log() = {};
    open.drag(quality_ch1_knob.centre_x(), quality_ch1_knob.centre_y(), 0, -50, 6);  // up to y = -221
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{quality_ch1});
    ASSERT_FALSE(open.log().perform_edits.empty());
    EXPECT_EQ(open.log().perform_edits.back().second, 1.0);
    EXPECT_EQ(open.log().end_edits, std::vector<ParamID>{quality_ch1});

    // A press without motion is a gesture without a change.
    open.log() = {};
    open.click(x, y);
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{softness_ch1});
    EXPECT_TRUE(open.log().perform_edits.empty());
    EXPECT_EQ(open.log().end_edits, std::vector<ParamID>{softness_ch1});
    open.settle();
    open.keep("dragged");
  }

  // Two views of one instance at once, in two host windows: the same picture, edits from either, and the
  // second goes on when the first closes. A view never attached is removed cleanly.
  TEST_F(HwndEditor, TwoViewsOfOneInstance)
  {
    OpenEditor open;
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    const HWND other = make_host_window(0, 300);
    const auto second = Steinberg::owned(open.instance.plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor));
    ASSERT_NE(second, nullptr);
    const auto never = Steinberg::owned(open.instance.plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor));
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(never->removed(), Steinberg::kResultOk) << "removed before attached";
    ASSERT_EQ(second->attached(other, Steinberg::kPlatformTypeHWND), Steinberg::kResultOk);
    const HWND second_editor = GetWindow(other, GW_CHILD);
    ASSERT_NE(second_editor, nullptr);
    open.settle(2);
    EXPECT_EQ(differing_pixels(open.capture(), capture(second_editor), {0, 0, width, height}), 0);

    open.drag(softness_ch1_knob.centre_x(), softness_ch1_knob.centre_y(), 0, -8, 6);
    ASSERT_FALSE(open.log().perform_edits.empty());
    open.log() = {};
    drag(second_editor, attack_ch1_knob.centre_x(), attack_ch1_knob.top + 30, 0, -8, 5);
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{attack_ch1}) << "the second view edits on its own";
    open.settle(2);
    EXPECT_EQ(differing_pixels(open.capture(), capture(second_editor), {0, 0, width, height}), 0)
        << "the views disagree";

    ASSERT_EQ(open.view->removed(), Steinberg::kResultOk);
    open.attach_result = Steinberg::kResultFalse;
    EXPECT_EQ(GetWindow(open.host, GW_CHILD), nullptr);
    open.log() = {};
    drag(second_editor, softness_ch1_knob.centre_x(), softness_ch1_knob.centre_y(), 0, 8, 4);
    EXPECT_FALSE(open.log().perform_edits.empty()) << "the second view stopped working when the first closed";
    EXPECT_EQ(second->removed(), Steinberg::kResultOk);
    EXPECT_EQ(GetWindow(other, GW_CHILD), nullptr);
    DestroyWindow(other);
  }

  // A switch toggles with a click; with the channels linked, section 2's controls ignore the mouse.
  TEST_F(HwndEditor, SwitchesAndGrayedControls)
  {
    OpenEditor open;
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    const double before = open.normalized(enable_ch2);
    open.click(enable_ch2_switch.centre_x(), enable_ch2_switch.centre_y());
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{enable_ch2});
    ASSERT_EQ(open.log().perform_edits.size(), 1u);
    EXPECT_EQ(open.log().perform_edits[0].second, before > 0.5 ? 0.0 : 1.0);
    EXPECT_EQ(open.log().end_edits, std::vector<ParamID>{enable_ch2});
    open.keep("switched");

    open.instance.plugin.controller()->setParamNormalized(link_channels, 0.0);
    open.settle();
    open.log() = {};
    open.click(link_switch.centre_x(), link_switch.centre_y());
    ASSERT_EQ(open.log().perform_edits.size(), 1u);
    EXPECT_EQ(open.log().perform_edits[0], std::make_pair(static_cast<ParamID>(link_channels), 1.0));
    open.settle();
    open.log() = {};
    open.drag(attack_ch2_knob.centre_x(), attack_ch2_knob.top + 30, 0, -10, 4);
    EXPECT_TRUE(open.log().begin_edits.empty() && open.log().perform_edits.empty() && open.log().end_edits.empty())
        << "a grayed knob ignores the mouse";
    open.keep("linked");
  }

  // The text field: a press on a text knob's value opens it with the keyboard focus; a refused value
  // keeps it open and marked, a valid one is one edit and gives the focus back; Escape edits nothing.
  TEST_F(HwndEditor, TypingValues)
  {
    OpenEditor open;
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    const Rect field = text_area(attack_ch1_knob);
    open.click(field.centre_x(), field.centre_y());
    EXPECT_EQ(GetFocus(), open.editor) << "the open field takes the keyboard";
    EXPECT_TRUE(open.log().begin_edits.empty() && open.log().perform_edits.empty());
    EXPECT_EQ(red_pixels(open.capture(), field), 0);

    open.type("9999");
    open.key(VK_RETURN);
    open.settle();
    EXPECT_TRUE(open.log().begin_edits.empty() && open.log().perform_edits.empty()) << "out of range: refused";
    EXPECT_GT(red_pixels(open.check_picture("refused"), field), 20) << "the refused value is marked";
    EXPECT_EQ(GetFocus(), open.editor) << "the refused field stays open";

    for(int i = 0; i < 4; ++i)
      open.key(VK_BACK);
    open.type("25 ms");
    open.key(VK_RETURN);
    open.settle();
    EXPECT_EQ(open.log().begin_edits, std::vector<ParamID>{attack_ch1});
    ASSERT_EQ(open.log().perform_edits.size(), 1u);
    EXPECT_EQ(open.log().perform_edits[0].first, static_cast<ParamID>(attack_ch1));
    EXPECT_DOUBLE_EQ(open.log().perform_edits[0].second, open.instance.plugin.plain_to_normalized(attack_ch1, 25.0));
    EXPECT_EQ(open.log().end_edits, std::vector<ParamID>{attack_ch1});
    EXPECT_NE(GetFocus(), open.editor) << "the closed field gives the keyboard back";
    EXPECT_EQ(red_pixels(open.capture(), field), 0);

    open.log() = {};
    const double release_before = open.normalized(release_ch1);
    const Rect other = text_area(release_ch1_knob);
    open.click(other.centre_x(), other.centre_y());
    open.type("5");
    open.key(VK_ESCAPE);
    open.settle();
    EXPECT_TRUE(open.log().begin_edits.empty() && open.log().perform_edits.empty());
    EXPECT_EQ(open.normalized(release_ch1), release_before);
    EXPECT_NE(GetFocus(), open.editor);
    open.keep("typed");
  }

  // The host's changes show at the next timer tick, only where the control is.
  TEST_F(HwndEditor, HostChangesShowAtTheNextTick)
  {
    OpenEditor open;
    ASSERT_EQ(open.attach_result, Steinberg::kResultOk);
    const Image before = open.capture();
    const double value = open.normalized(threshold_ch2) < 0.5 ? 0.9 : 0.1;
    open.instance.plugin.controller()->setParamNormalized(threshold_ch2, value);
    open.settle(2);
    const Image after = open.capture();
    EXPECT_GT(differing_pixels(before, after, threshold_ch2_knob), 100);
    EXPECT_EQ(differing_pixels(before, after, {0, 0, width, height}), differing_pixels(before, after, threshold_ch2_knob));
    open.keep("automated");
  }

  // ---- The comparison with the offscreen pictures ----

  /// The largest difference of a colour channel between two pixels.
  int channel_difference(uint32_t a, uint32_t b)
  {
    int largest = 0;
    for(int shift = 0; shift < 24; shift += 8)
      largest = std::max(largest, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return largest;
  }

  class HwndEditorPictures : public ::testing::TestWithParam<const char*>
  {
  protected:
    void SetUp() override
    {
      if(!comparing)
        GTEST_SKIP() << "comparing with --compare only";
    }
  };

  TEST_P(HwndEditorPictures, CaptureEqualsOffscreenPicture)
  {
    const std::string stem = output_folder + "/" + GetParam();
    const std::vector<uint8_t> raw = read_file(stem + ".bgra");
    ASSERT_EQ(raw.size(), static_cast<size_t>(width * height * 4)) << stem << ".bgra";
    Image window(static_cast<size_t>(width * height));
    std::memcpy(window.data(), raw.data(), raw.size());
    ICanvas canvas;
    ASSERT_TRUE(IPNG::decode(read_file(stem + ".png"), canvas)) << stem << ".png";
    ASSERT_EQ(canvas.width(), width);
    ASSERT_EQ(canvas.height(), height);
    Image offscreen(static_cast<size_t>(width * height));
    for(int y = 0; y < height; ++y)
    {
      for(int x = 0; x < width; ++x)
        offscreen[static_cast<size_t>(y * width + x)] = canvas.pixel(x, y) & 0xFFFFFF;
    }

    // The value texts come from two rasterizers (GDI under wine, FreeType), both given the font fontconfig
    // picks for "Verdana" here; their gray levels along the glyphs' edges differ (by up to 61 of 255 as
    // measured), the glyphs' places do not. A character that differs puts full ink where the other
    // has none (150 and more), so inside the value texts a channel may differ by 96 at most; elsewhere
    // not at all.
    const std::vector<Rect> texts = value_text_areas();
    int differing = 0;
    int largest_in_text = 0;
    for(int y = 0; y < height; ++y)
    {
      for(int x = 0; x < width; ++x)
      {
        const int difference = channel_difference(window[static_cast<size_t>(y * width + x)],
                                                  offscreen[static_cast<size_t>(y * width + x)]);
        if(std::any_of(texts.begin(), texts.end(), [&](const Rect& r) { return r.contains(x, y); }))
          largest_in_text = std::max(largest_in_text, difference);
        else
          differing += difference != 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0) << "pixels outside the value texts differ";
    EXPECT_LE(largest_in_text, 96) << "a value text differs in more than its gray levels";
  }

  INSTANTIATE_TEST_SUITE_P(Kept, HwndEditorPictures,
                           ::testing::Values("opened", "dragged", "switched", "linked", "typed", "automated"));
}

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  for(int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    if(argument == "--compare")
      comparing = true;
    else
      output_folder = argument;
  }
  if(output_folder.empty())
  {
    std::fprintf(stderr, "usage: %s [--compare] OUT\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(output_folder);
  return RUN_ALL_TESTS();
}
