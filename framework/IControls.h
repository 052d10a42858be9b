// The framework's bitmap controls: background, knobs and switches.
#pragma once

#include "framework/IBitmap.h"
#include "framework/IControl.h"

/// A bitmap at a place; with several frames it shows the frame of its value.
class IBitmapControl : public IControl
{
public:
  /// The rectangle is one frame of `bitmap` at (x, y).
  IBitmapControl(IPlugBase* plug, int x, int y, int param_index, const IBitmap& bitmap);
  void draw(IGraphics& graphics, const IRECT& clip) override;

protected:
  IBitmap bitmap;
};

/// The knob base: a vertical drag turns it. A pixel of mouse travel moves the normalized value by
/// 1 / (64 * gearing), up raising it; with the gearing of 4.0 a drag of 256 pixels sweeps the whole
/// range. Horizontal travel is ignored.
class IKnobControl : public IControl
{
public:
  IKnobControl(IPlugBase* plug, const IRECT& rect, int param_index, double gearing = 4.0)
    : IControl(plug, rect, param_index), gearing(gearing)
  {
  }
  void on_mouse_down(int x, int y) override;
  void on_mouse_drag(int x, int y, int dx, int dy) override;
  void on_mouse_up(int x, int y) override;

protected:
  double gearing;
  bool turning = false;  // pressed on the knob, until the release
};

/// A knob drawn as the frame of its value from a bitmap of stacked frames.
class IKnobMultiControl : public IKnobControl
{
public:
  /// The rectangle is one frame of `bitmap` at (x, y).
  IKnobMultiControl(IPlugBase* plug, int x, int y, int param_index, const IBitmap& bitmap, double gearing = 4.0);
  void draw(IGraphics& graphics, const IRECT& clip) override;

protected:
  IBitmap bitmap;
};

/// A switch of a two-state parameter: a click toggles it; the frame shown follows the value.
class ISwitchControl : public IBitmapControl
{
public:
  ISwitchControl(IPlugBase* plug, int x, int y, int param_index, const IBitmap& bitmap)
    : IBitmapControl(plug, x, y, param_index, bitmap)
  {
  }
  void on_mouse_down(int x, int y) override;
};
