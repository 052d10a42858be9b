/*
 * Turns mouse gestures into edits and values into bitmap frames. A knob opens an edit gesture at
 * the press, sends its changes inside it while dragged and closes it at the release; a switch does
 * all three within the press. Drawing works out the frame from the current value, so no frame
 * number is stored.
 */
#include "framework/IControls.h"

#include "framework/IGraphics.h"

IBitmapControl::IBitmapControl(IPlugBase* plug, int x, int y, int param_index, const IBitmap& bitmap)
  : IControl(plug, {x, y, x + bitmap.W, y + bitmap.frame_height()}, param_index), bitmap(bitmap)
{
}

void IBitmapControl::draw(IGraphics& graphics, const IRECT& clip)
{
  const int frame = get_param_index() >= 0 ? frame_for(value, bitmap.N) : 0;
  graphics.draw_bitmap(bitmap, frame, rect.L, rect.T, clip);
}

void IKnobControl::on_mouse_down(int, int)
{
  turning = true;
  if(IGraphics* graphics = get_graphics())
    graphics->begin_edit(*this);
}

void IKnobControl::on_mouse_drag(int, int, int, int dy)
{
  // Moving up makes dy negative: with a gearing of 4, dy = -64 adds 64 / 256 = 0.25. Each step
  // starts from the clamped value, so travel past an end is not stored up and turning back acts at
  // once.
  if(turning)
    set_value_from_user(value - dy / (64.0 * gearing));
}

void IKnobControl::on_mouse_up(int, int)
{
  if(!turning)
    return;
  turning = false;
  if(IGraphics* graphics = get_graphics())
    graphics->end_edit();
}

IKnobMultiControl::IKnobMultiControl(IPlugBase* plug, int x, int y, int param_index, const IBitmap& bitmap,
                                     double gearing)
  : IKnobControl(plug, {x, y, x + bitmap.W, y + bitmap.frame_height()}, param_index, gearing), bitmap(bitmap)
{
}

void IKnobMultiControl::draw(IGraphics& graphics, const IRECT& clip)
{
  graphics.draw_bitmap(bitmap, frame_for(value, bitmap.N), rect.L, rect.T, clip);
}

void ISwitchControl::on_mouse_down(int, int)
{
  IGraphics* graphics = get_graphics();
  if(graphics == nullptr)
    return;
  graphics->begin_edit(*this);
  set_value_from_user(value >= 0.5 ? 0.0 : 1.0);
  graphics->end_edit();
}
