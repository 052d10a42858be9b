// Beyond VST 3: the editor view drawn without a window, for Dravelin's own tools (dravelin-render --editor).
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace DravelinView
{
  /// Answered by the view of createView("editor") through queryInterface.
  class IEditorPicture : public Steinberg::FUnknown
  {
  public:
    /// Draws the editor as it shows the plug-in's current values into `pixels`: `width` x `height`
    /// 32-bit pixels 0xAARRGGBB (opaque), rows top down. The size must be the view's (getSize);
    /// kInvalidArgument otherwise.
    virtual Steinberg::tresult PLUGIN_API draw(Steinberg::uint32* pixels, Steinberg::int32 width,
                                               Steinberg::int32 height) = 0;
    static const Steinberg::FUID iid;
  };
  DECLARE_CLASS_IID(IEditorPicture, 0x44726176, 0x656C696E, 0x45646974, 0x50696374)
}
