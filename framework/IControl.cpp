/*
 * Changes a control's shown value in two ways: both clamp it, ignore an unchanged one and mark the
 * control dirty, but only the user's way sends an edit.
 */
#include "framework/IControl.h"

#include <algorithm>

#include "framework/IGraphics.h"

void IControl::set_value_from_plug(double normalized)
{
  const double shown = std::clamp(normalized, 0.0, 1.0);
  if(shown == value)
    return;
  value = shown;
  dirty = true;
}

void IControl::set_value_from_user(double normalized)
{
  const double chosen = std::clamp(normalized, 0.0, 1.0);
  if(chosen == value)
    return;
  // Stored before perform_edit(), which reads it back through get_value().
  value = chosen;
  dirty = true;
  if(graphics != nullptr)
    graphics->perform_edit(*this);
}
