// The editor's window on Windows (an HWND child of the host's window) comes with the Windows editor;
// until then the view opens no window.
#include "host/PlatformView.h"

const char* PlatformView::window_type()
{
  return "HWND";
}

std::unique_ptr<PlatformView::Window> PlatformView::open(IGraphics&, void*, Steinberg::IPlugFrame*)
{
  return nullptr;
}
