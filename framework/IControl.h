#pragma once

/// The part of an editor control the plug-in class talks to: a control can be grayed out
/// (shown inactive and ignoring the mouse) while its parameter has no effect.
class IControl
{
public:
  virtual ~IControl() = default;

  virtual void gray_out(bool gray) { grayed = gray; }
  virtual bool is_grayed() const { return grayed; }

private:
  bool grayed = false;
};
