// The editor in an X11 child of a host's window, for every format's Linux layer: it turns X events into
// IGraphics calls and shows what IGraphics drew. Its owner services it on the host's UI thread, never from
// a thread of its own: on_events() when the X connection's descriptor is readable, on_timer() every
// timer_interval_ms() of the editor.
#pragma once

#include <X11/Xlib.h>

class IGraphics;
struct IRECT;

class X11Editor
{
public:
  /// Opens an X connection of its own and a child window of `parent`; is_open() tells whether it could.
  X11Editor(IGraphics& graphics, unsigned long parent);
  ~X11Editor();
  X11Editor(const X11Editor&) = delete;
  X11Editor& operator=(const X11Editor&) = delete;

  bool is_open() const { return window != 0; }
  /// The X connection's descriptor, for a host's run loop.
  int connection() const { return ConnectionNumber(display); }
  ::Window window_id() const { return window; }

  /// Handles the queued X events.
  void on_events();
  /// Handles the queued events, then shows what changed.
  void on_timer();
  /// For an owner that cannot service it: the server shows a picture of the editor as the window's
  /// background, drawn once.
  void show_once();

private:
  void handle(const XEvent& event);
  void show(const IRECT& area);
  void take_focus(bool take);

  IGraphics& graphics;
  Display* display;
  ::Window parent;
  ::Window window = 0;
  ::Window embedder = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Pixmap picture = 0;
  Atom xembed = 0;
  bool graphics_open = false;
};
