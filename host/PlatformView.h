// The editor's window on each platform: one <os>/window.cpp implements it.
#pragma once

#include <memory>

class IGraphics;

namespace Steinberg
{
  class IPlugFrame;
}

namespace PlatformView
{
  /// The kind of parent window the host hands to attached(): "X11EmbedWindowID" or "HWND".
  const char* window_type();

  /// An open editor window inside the host's parent; closing it (destruction) gives back everything
  /// it took from the system and the host.
  class Window
  {
  public:
    virtual ~Window() = default;
  };

  /// Opens `graphics` in a child window of `parent`, serviced through what `frame` offers (on Linux its
  /// run loop); null when no window could be made.
  std::unique_ptr<Window> open(IGraphics& graphics, void* parent, Steinberg::IPlugFrame* frame);
}
