// The base of every editor control.
#pragma once

#include <atomic>

#include "framework/IGraphicsTypes.h"

class IGraphics;
class IPlugBase;

/// One control of the editor: a rectangle, the parameter it shows (none: -1) and the normalized value
/// it shows. The editor draws the controls in attach order, sends them the mouse and, on its timer,
/// sets them from their parameters. A control can be grayed out (drawn dimmed, ignoring the mouse)
/// while its parameter has no effect; that may come from any thread.
class IControl
{
public:
  explicit IControl(IPlugBase* plug = nullptr, const IRECT& rect = {}, int param_index = -1)
    : plug(plug), rect(rect), param_index(param_index)
  {
  }
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  /// Draws the part of the control inside `clip` through the editor's drawing operations.
  virtual void draw(IGraphics& graphics, const IRECT& clip)
  {
    (void)graphics;
    (void)clip;
  }
  // The mouse, in editor pixels; a press reaches only an active control bound to a parameter, and the
  // drags and the release that follow go to the control that took the press.
  virtual void on_mouse_down(int x, int y)
  {
    (void)x;
    (void)y;
  }
  virtual void on_mouse_drag(int x, int y, int dx, int dy)
  {
    (void)x;
    (void)y;
    (void)dx;
    (void)dy;
  }
  virtual void on_mouse_up(int x, int y)
  {
    (void)x;
    (void)y;
  }

  /// Shows a normalized value the plug-in holds; no edit goes to the host.
  virtual void set_value_from_plug(double normalized);
  double get_value() const { return value; }
  const IRECT& get_rect() const { return rect; }
  int get_param_index() const { return param_index; }

  virtual void gray_out(bool gray) { grayed.store(gray, std::memory_order_relaxed); }
  virtual bool is_grayed() const { return grayed.load(std::memory_order_relaxed); }

  // Dirty tracking, used by the editor on its own thread.
  bool is_dirty() const { return dirty || drawn_grayed != is_grayed(); }
  void set_dirty() { dirty = true; }
  /// Called when the control has been drawn: remembers what it was drawn as.
  void mark_drawn()
  {
    dirty = false;
    drawn_grayed = is_grayed();
  }
  void set_graphics(IGraphics* owner) { graphics = owner; }

protected:
  IGraphics* get_graphics() const { return graphics; }
  /// A value chosen with the mouse: clamped to [0, 1]; when it differs from the shown one it is shown
  /// and sent as an edit.
  void set_value_from_user(double normalized);

  IPlugBase* plug = nullptr;
  IRECT rect;
  int param_index = -1;
  double value = 0.0;

private:
  std::atomic<bool> grayed{false};
  bool drawn_grayed = false;
  bool dirty = true;
  IGraphics* graphics = nullptr;
};
