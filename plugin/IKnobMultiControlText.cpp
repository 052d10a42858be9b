/*
 * Splits the control's rectangle into a knob image at the top and a text strip at the bottom,
 * draws both from the current value, and sends a mouse press to text entry or to the base knob
 * depending on the part it hits.
 */
#include "plugin/IKnobMultiControlText.h"

#include "framework/IGraphics.h"
#include "framework/IPlugBase.h"

// The image takes its size from one bitmap frame, not from `rect`; the text strip is measured up
// from the bottom. With a rectangle of {233, 40, 311, 139} the text spans y 119 to 139.
IKnobMultiControlText::IKnobMultiControlText(IPlugBase* plug, const IRECT& rect, int param_index,
                                             const IBitmap& bitmap, const IText& text_style, const std::string& unit)
  : IKnobControl(plug, rect, param_index, 4.0)
  , bitmap(bitmap)
  , image_rect{rect.L, rect.T, rect.L + bitmap.W, rect.T + bitmap.frame_height()}
  , text_rect{rect.L, rect.B - text_height, rect.R, rect.B}
  , text_style(text_style)
  , unit(unit)
{
}

std::string IKnobMultiControlText::value_text() const
{
  const IParam* param = plug != nullptr ? plug->get_param(param_index) : nullptr;
  if(param == nullptr)
    return {};
  std::string text = param->display_for_host(value, true, true);
  if(!text.empty() && !unit.empty())
    text += " " + unit;
  return text;
}

void IKnobMultiControlText::draw(IGraphics& graphics, const IRECT& clip)
{
  graphics.draw_bitmap(bitmap, frame_for(value, bitmap.N), image_rect.L, image_rect.T, clip);
  const std::string text = value_text();
  if(!text.empty())
    graphics.draw_text(text_style, text, text_rect, clip);
}

void IKnobMultiControlText::on_mouse_down(int x, int y)
{
  if(text_rect.contains(x, y))
  {
    // Without a graphics object the press is still consumed, so a click in the text does not start
    // a knob turn.
    if(IGraphics* graphics = get_graphics())
      graphics->prompt_user_input(*this, text_rect, unit);
    return;
  }
  IKnobControl::on_mouse_down(x, y);
}
