// The editor's window on Windows: a child of the host's HWND, redrawn by a timer on the host's window
// thread. It turns window messages into IGraphics calls and shows what IGraphics drew; nothing more.
#include <windows.h>
#include <windowsx.h>

#include "framework/IGraphics.h"
#include "host/Platform.h"
#include "host/PlatformView.h"

namespace
{
  constexpr const wchar_t* class_name = L"DravelinEditorWindow";
  constexpr UINT_PTR redraw_timer = 1;

  class HwndWindow final : public PlatformView::Window
  {
  public:
    HwndWindow(IGraphics& graphics, HWND parent);
    ~HwndWindow() override;
    bool is_open() const { return window != nullptr; }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void show(HDC dc, const IRECT& area);
    void on_timer();
    void key(IKey key, std::string_view text = {});
    void follow_text_entry(bool had_field);

    IGraphics& graphics;
    HWND parent;
    HWND window = nullptr;
  };

  HINSTANCE module_instance()
  {
    return static_cast<HINSTANCE>(Platform::module_handle());
  }

  /// The window class, registered once per process (it stays until the module is unloaded).
  bool register_class()
  {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if(GetClassInfoExW(module_instance(), class_name, &existing))
      return true;
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.style = CS_DBLCLKS;
    description.lpfnWndProc = &HwndWindow::procedure;
    description.hInstance = module_instance();
    description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    description.lpszClassName = class_name;
    return RegisterClassExW(&description) != 0;
  }

  HwndWindow::HwndWindow(IGraphics& graphics, HWND parent)
    : graphics(graphics), parent(parent)
  {
    if(!register_class())
      return;
    window = CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, graphics.width(),
                             graphics.height(), parent, nullptr, module_instance(), this);
    if(window == nullptr)
      return;
    graphics.open();
    SetTimer(window, redraw_timer, static_cast<UINT>(graphics.timer_interval_ms()), nullptr);
  }

  HwndWindow::~HwndWindow()
  {
    if(window == nullptr)
      return;
    KillTimer(window, redraw_timer);
    if(GetCapture() == window)
      ReleaseCapture();
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // no message reaches this object from now on
    DestroyWindow(window);
    graphics.close();
  }

  LRESULT CALLBACK HwndWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
  {
    if(message == WM_NCCREATE)
    {
      auto* self = static_cast<HwndWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->window = window;
    }
    auto* self = reinterpret_cast<HwndWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if(self == nullptr)
      return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
  }

  LRESULT HwndWindow::handle(UINT message, WPARAM wparam, LPARAM lparam)
  {
    switch(message)
    {
    case WM_PAINT:
    {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      if(graphics.canvas().empty())
        graphics.draw_all();
      show(dc, {paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the canvas covers every pixel
    case WM_TIMER:
      if(wparam == redraw_timer)
        on_timer();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
      SetCapture(window);
      const bool had_field = graphics.has_text_entry();
      graphics.on_mouse_down(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      follow_text_entry(had_field);
      return 0;
    }
    case WM_MOUSEMOVE:
      if((wparam & MK_LBUTTON) != 0 && GetCapture() == window)
        graphics.on_mouse_drag(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_LBUTTONUP:
      if(GetCapture() == window)
      {
        ReleaseCapture();
        graphics.on_mouse_up(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      }
      return 0;
    case WM_CAPTURECHANGED:
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;  // Enter and Escape belong to the text field, not to a dialog
    case WM_CHAR:
    {
      const auto code = static_cast<wchar_t>(wparam);
      if(code == L'\r')
        key(IKey::enter);
      else if(code == 0x1B)
        key(IKey::escape);
      else if(code == L'\b')
        key(IKey::backspace);
      else if(code >= 0x20 && code < 0x7F)
      {
        const char text = static_cast<char>(code);
        key(IKey::character, std::string_view(&text, 1));
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  void HwndWindow::key(IKey pressed, std::string_view text)
  {
    const bool had_field = graphics.has_text_entry();
    graphics.on_key(pressed, text);
    follow_text_entry(had_field);
  }

  /// The window has the keyboard while the text field is open, and gives it back to the host after.
  void HwndWindow::follow_text_entry(bool had_field)
  {
    const bool has_field = graphics.has_text_entry();
    if(has_field && !had_field)
      SetFocus(window);
    else if(had_field && !has_field && GetFocus() == window)
      SetFocus(parent);
  }

  void HwndWindow::on_timer()
  {
    const std::vector<IRECT>& redrawn = graphics.draw_dirty();
    if(redrawn.empty())
      return;
    HDC dc = GetDC(window);
    for(const IRECT& area : redrawn)
      show(dc, area);
    ReleaseDC(window, dc);
  }

  void HwndWindow::show(HDC dc, const IRECT& area)
  {
    const ICanvas& canvas = graphics.canvas();
    const IRECT shown = area.intersection(canvas.bounds());
    if(shown.empty())
      return;
    // The canvas is 0xAARRGGBB per 32-bit pixel: a top-down 32-bit DIB, blue in the lowest byte. The DIB
    // handed over is the band of rows shown, whole, so no source row offset is left to interpret.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = canvas.width();
    info.bmiHeader.biHeight = -shown.H();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, shown.L, shown.T, static_cast<DWORD>(shown.W()), static_cast<DWORD>(shown.H()), shown.L, 0,
                      0, static_cast<UINT>(shown.H()), canvas.row(shown.T), &info, DIB_RGB_COLORS);
  }
}

const char* PlatformView::window_type()
{
  return "HWND";
}

std::unique_ptr<PlatformView::Window> PlatformView::open(IGraphics& graphics, void* parent, Steinberg::IPlugFrame*)
{
  if(parent == nullptr)
    return nullptr;
  auto window = std::make_unique<HwndWindow>(graphics, static_cast<HWND>(parent));
  if(!window->is_open())
    return nullptr;
  return window;
}
