// The editor view a host embeds: a fixed-size IPlugView around the plug-in's IGraphics.
#pragma once

#include <memory>

#include "base/source/fobject.h"
#include "host/IEditorPicture.h"
#include "host/PlatformView.h"
#include "public.sdk/source/common/pluginview.h"

class IGraphics;
class IPlugVST3;

/// The view of createView("editor"). It keeps its controller alive while it exists, so a host that
/// releases the instance first still finds the editor's plug-in in place; attached opens the platform
/// window, removed (or the view's end) closes it. Each view has an editor of its own: any number of
/// views of an instance may be attached at once (a floating and an embedded window, or one reopening
/// while the other closes), all showing the same values, each edited on its own. It also draws the
/// editor without a window (IEditorPicture).
class IPlugVST3View final : public Steinberg::CPluginView, public DravelinView::IEditorPicture
{
public:
  IPlugVST3View(IPlugVST3& controller, std::unique_ptr<IGraphics> graphics);
  ~IPlugVST3View() override;

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* new_size) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IEditorPicture
  Steinberg::tresult PLUGIN_API draw(Steinberg::uint32* pixels, Steinberg::int32 width,
                                     Steinberg::int32 height) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return CPluginView::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return CPluginView::release(); }

private:
  void close_window();

  Steinberg::IPtr<IPlugVST3> controller;
  // Declared after the controller: the editor's controls refer to the plug-in it keeps.
  std::unique_ptr<IGraphics> editor;
  IGraphics& graphics;
  std::unique_ptr<PlatformView::Window> window;
};
