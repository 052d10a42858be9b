// The editor's window on Windows: a child of the host's HWND with a window class of this module's own.
// A 40 ms timer asks IGraphics for what changed and GDI shows it; mouse and keys become IGraphics calls.
// The typed-value field is the one IGraphics draws: its keys come here as WM_CHAR.
#include <windows.h>
#include <windowsx.h>

#include <mutex>
#include <string>

#include "framework/IGraphics.h"
#include "host/Platform.h"
#include "host/PlatformView.h"

namespace
{
  constexpr UINT_PTR redraw_timer = 1;

  /// The window class, registered while some editor window of the module exists (Windows keeps a DLL's
  /// classes after the DLL is gone). Its name carries the module handle: two copies of the module in
  /// one process (two versions of the bundle, say) must not share a class whose procedure lives in the
  /// other one.
  class WindowClass
  {
  public:
    static const wchar_t* acquire(WNDPROC procedure)
    {
      WindowClass& shared = get();
      const std::lock_guard<std::mutex> guard(shared.lock);
      if(shared.users == 0)
      {
        const auto module = static_cast<HINSTANCE>(Platform::module_handle());
        shared.name = L"DravelinEditor" + std::to_wstring(reinterpret_cast<uintptr_t>(module));
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = procedure;
        description.hInstance = module;
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        description.lpszClassName = shared.name.c_str();
        // A class left by an earlier load at the same address has the same procedure.
        if(RegisterClassExW(&description) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
          return nullptr;
      }
      ++shared.users;
      return shared.name.c_str();
    }

    static void release()
    {
      WindowClass& shared = get();
      const std::lock_guard<std::mutex> guard(shared.lock);
      if(shared.users > 0 && --shared.users == 0)
        UnregisterClassW(shared.name.c_str(), static_cast<HINSTANCE>(Platform::module_handle()));
    }

  private:
    static WindowClass& get()
    {
      static WindowClass shared;
      return shared;
    }

    std::mutex lock;
    int users = 0;
    std::wstring name;
  };

  class HwndWindow final : public PlatformView::Window
  {
  public:
    HwndWindow(IGraphics& graphics, HWND parent);
    ~HwndWindow() override;
    bool is_open() const { return window != nullptr; }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void on_timer();
    void show(HDC dc);
    void mouse_up(int x, int y);
    void key(IKey key, std::string_view text = {});
    void take_focus(bool take);

    IGraphics& graphics;
    HWND parent;
    HWND window = nullptr;
    const wchar_t* class_name = nullptr;
    HWND focus_before = nullptr;
    bool dragging = false;
    int mouse_x = 0;
    int mouse_y = 0;
  };

  HwndWindow::HwndWindow(IGraphics& graphics, HWND parent) : graphics(graphics), parent(parent)
  {
    class_name = WindowClass::acquire(&HwndWindow::procedure);
    if(class_name == nullptr)
      return;
    graphics.open();
    window = CreateWindowExW(0, class_name, L"Dravelin", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             graphics.width(), graphics.height(), parent, nullptr,
                             static_cast<HINSTANCE>(Platform::module_handle()), this);
    if(window == nullptr)
      return;
    // Without the timer the window still paints when Windows asks it to, but shows no later change.
    SetTimer(window, redraw_timer, static_cast<UINT>(graphics.timer_interval_ms()), nullptr);
    UpdateWindow(window);
  }

  HwndWindow::~HwndWindow()
  {
    if(window != nullptr)
    {
      KillTimer(window, redraw_timer);
      // The host keeps the keyboard: a focused window that goes leaves the focus nowhere.
      if(GetFocus() == window)
        SetFocus(parent);
      // What destruction sends (lost capture, lost focus) finds no editor behind the window any more.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if(GetCapture() == window)
        ReleaseCapture();
      DestroyWindow(window);
    }
    graphics.close();
    if(class_name != nullptr)
      WindowClass::release();
  }

  LRESULT CALLBACK HwndWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l)
  {
    if(message == WM_NCCREATE)
    {
      auto* self = static_cast<HwndWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      self->window = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HwndWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, w, l) : DefWindowProcW(window, message, w, l);
  }

  LRESULT HwndWindow::handle(UINT message, WPARAM w, LPARAM l)
  {
    switch(message)
    {
    case WM_PAINT:
    {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if(dc != nullptr)
      {
        if(graphics.canvas().empty())
          graphics.draw_all();
        show(dc);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      if(graphics.canvas().empty())
        graphics.draw_all();
      show(reinterpret_cast<HDC>(w));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_TIMER:
      if(w == redraw_timer)
        on_timer();
      return 0;
    case WM_LBUTTONDOWN:
    {
      mouse_x = GET_X_LPARAM(l);
      mouse_y = GET_Y_LPARAM(l);
      dragging = true;
      SetCapture(window);
      const bool had_field = graphics.has_text_entry();
      graphics.on_mouse_down(mouse_x, mouse_y);
      if(graphics.has_text_entry() != had_field)
        take_focus(graphics.has_text_entry());
      return 0;
    }
    case WM_MOUSEMOVE:
      if(dragging)
      {
        mouse_x = GET_X_LPARAM(l);
        mouse_y = GET_Y_LPARAM(l);
        graphics.on_mouse_drag(mouse_x, mouse_y);
      }
      return 0;
    case WM_LBUTTONUP:
      if(dragging)
      {
        mouse_up(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse mid-drag: the gesture ends where the mouse was last seen.
      if(dragging && reinterpret_cast<HWND>(l) != window)
        mouse_up(mouse_x, mouse_y);
      return 0;
    case WM_GETDLGCODE:
      // A host's dialog manager would keep Enter and Escape from the text field.
      if(graphics.has_text_entry())
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
      return DefWindowProcW(window, message, w, l);
    case WM_CHAR:
    {
      // UTF-16 of one character, Enter, Escape and Backspace included (as the host's TranslateMessage
      // makes them from the key presses).
      const auto unit = static_cast<wchar_t>(w);
      if(!graphics.has_text_entry())
        return DefWindowProcW(window, message, w, l);
      if(unit == L'\r')
        key(IKey::enter);
      else if(unit == 0x1B)
        key(IKey::escape);
      else if(unit == L'\b')
        key(IKey::backspace);
      else if(unit >= 0x20 && unit != 0x7F && (unit < 0xD800 || unit > 0xDFFF))
      {
        char text[4] = {};
        const int length = WideCharToMultiByte(CP_UTF8, 0, &unit, 1, text, sizeof(text), nullptr, nullptr);
        if(length > 0)
          key(IKey::character, std::string_view(text, static_cast<size_t>(length)));
      }
      return 0;
    }
    case WM_NCDESTROY:
    {
      // The host destroyed its window (and so this one) before removing the view.
      const HWND gone = window;
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      window = nullptr;
      dragging = false;
      return DefWindowProcW(gone, message, w, l);
    }
    default:
      return DefWindowProcW(window, message, w, l);
    }
  }

  void HwndWindow::on_timer()
  {
    bool changed = false;
    for(const IRECT& area : graphics.draw_dirty())
    {
      const RECT rect{area.L, area.T, area.R, area.B};
      InvalidateRect(window, &rect, FALSE);
      changed = true;
    }
    if(changed)
      UpdateWindow(window);
  }

  void HwndWindow::show(HDC dc)
  {
    // The canvas is 0xAARRGGBB per 32-bit pixel, opaque: a top-down 32-bit DIB as it is. The device
    // context clips it to what needs painting.
    const ICanvas& canvas = graphics.canvas();
    if(canvas.empty())
      return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = canvas.width();
    info.bmiHeader.biHeight = -canvas.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(canvas.width()), static_cast<DWORD>(canvas.height()), 0, 0, 0,
                      static_cast<UINT>(canvas.height()), canvas.data(), &info, DIB_RGB_COLORS);
  }

  void HwndWindow::mouse_up(int x, int y)
  {
    dragging = false;
    mouse_x = x;
    mouse_y = y;
    graphics.on_mouse_up(x, y);
  }

  void HwndWindow::key(IKey key, std::string_view text)
  {
    const bool had_field = graphics.has_text_entry();
    graphics.on_key(key, text);
    if(had_field && !graphics.has_text_entry())
      take_focus(false);
  }

  void HwndWindow::take_focus(bool take)
  {
    if(take)
    {
      const HWND before = SetFocus(window);
      if(before != window)
        focus_before = before;
      return;
    }
    if(GetFocus() != window)
      return;
    SetFocus(focus_before != nullptr && IsWindow(focus_before) ? focus_before : parent);
    focus_before = nullptr;
  }
}

const char* PlatformView::window_type()
{
  return "HWND";
}

std::unique_ptr<PlatformView::Window> PlatformView::open(IGraphics& graphics, void* parent, Steinberg::IPlugFrame*)
{
  const auto host_window = static_cast<HWND>(parent);
  if(!IsWindow(host_window))
    return nullptr;
  auto window = std::make_unique<HwndWindow>(graphics, host_window);
  if(!window->is_open())
    return nullptr;
  return window;
}
