// The plug-in's text knob: a knob image with the value written under it.
#pragma once

#include <string>

#include "framework/IBitmap.h"
#include "framework/IControls.h"
#include "framework/IGraphicsTypes.h"

/// A knob whose image (one frame of its bitmap) sits at the rectangle's top-left corner and whose value
/// text (the parameter's display text, then a space and the unit when there is one) fills the bottom
/// 20 pixels. A press in the text asks for a typed value; elsewhere it turns like any knob.
class IKnobMultiControlText : public IKnobControl
{
public:
  static constexpr int text_height = 20;

  IKnobMultiControlText(IPlugBase* plug, const IRECT& rect, int param_index, const IBitmap& bitmap,
                        const IText& text_style, const std::string& unit);

  void draw(IGraphics& graphics, const IRECT& clip) override;
  void on_mouse_down(int x, int y) override;

  /// The text shown for the current value; empty when the display text is.
  std::string value_text() const;

private:
  IBitmap bitmap;
  IRECT image_rect;
  IRECT text_rect;
  IText text_style;
  std::string unit;
};
