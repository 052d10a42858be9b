// The editor view.
#include "host/IPlugVST3View.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/IGraphics.h"
#include "host/HostCall.h"
#include "host/IPlugVST3.h"

using namespace Steinberg;
using HostCall::guarded;

namespace DravelinView
{
  // Gives the interface ID its one definition, which queryInterface compares against.
  DEF_CLASS_IID(IEditorPicture)
}

// Answers only the "editor" view name, and gives null for any other or when the plug-in makes no
// editor. Each call builds a fresh editor, so views of one instance share none. The new view's
// first reference passes to the host.
IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  return guarded<IPlugView*>(nullptr, [&]() -> IPlugView* {
    if(name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0)
      return nullptr;
    std::unique_ptr<IGraphics> editor = plug->make_graphics();
    if(editor == nullptr)
      return nullptr;
    return new IPlugVST3View(*this, std::move(editor));
  });
}

// The editor must not be null, since graphics is bound to it here; createView checks that first.
IPlugVST3View::IPlugVST3View(IPlugVST3& controller, std::unique_ptr<IGraphics> new_editor)
  : controller(&controller), editor(std::move(new_editor)), graphics(*editor)
{
  rect = ViewRect(0, 0, graphics.width(), graphics.height());
}

IPlugVST3View::~IPlugVST3View()
{
  // Covers a host that drops the view without calling removed: the window goes while the editor it
  // shows still exists.
  close_window();
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return type != nullptr && std::strcmp(type, PlatformView::window_type()) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
      return kInvalidArgument;
    // A second attach without removed in between is refused, and the open window stays as it is.
    if(window != nullptr)
      return kResultFalse;
    // plugFrame is what the host set on the view beforehand, so setFrame has to come before
    // attached for the window to use it.
    window = PlatformView::open(graphics, parent, plugFrame);
    if(window == nullptr)
      return kResultFalse;
    // The base class learns of the parent only once the window exists, so a failed open leaves it
    // unattached.
    return CPluginView::attached(parent, type);
  });
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // A view never attached, or removed already, has nothing to give back: that is no failure (hosts
    // remove every view they made on their way out).
    if(window == nullptr)
      return kResultOk;
    close_window();
    return CPluginView::removed();
  });
}

void IPlugVST3View::close_window()
{
  window.reset();
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* new_size)
{
  if(new_size == nullptr)
    return kInvalidArgument;
  // The editor has one size. The host's corners may be anywhere: measured in 64 bits.
  const int64_t width = int64_t{new_size->right} - new_size->left;
  // With bottom at 2147483647 and top at -1 the height is 2147483648, one more than int32 holds.
  const int64_t height = int64_t{new_size->bottom} - new_size->top;
  return width == graphics.width() && height == graphics.height() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  if(size == nullptr)
    return kInvalidArgument;
  *size = ViewRect(0, 0, graphics.width(), graphics.height());
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* size)
{
  if(size == nullptr)
    return kInvalidArgument;
  // Our one size from the host's corner, moved in where the far corner would not be representable.
  size->left = static_cast<int32>(std::min<int64_t>(size->left, std::numeric_limits<int32>::max() - graphics.width()));
  // For a height of 400 the limit is 2147483247: a top of 2147483600 moves up to it and bottom
  // lands on 2147483647, while a smaller or negative top stays. The additions below therefore
  // cannot overflow.
  size->top = static_cast<int32>(std::min<int64_t>(size->top, std::numeric_limits<int32>::max() - graphics.height()));
  size->right = size->left + graphics.width();
  size->bottom = size->top + graphics.height();
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, DravelinView::IEditorPicture::iid, DravelinView::IEditorPicture)
  return CPluginView::queryInterface(iid, obj);
}

tresult PLUGIN_API IPlugVST3View::draw(uint32* pixels, int32 width, int32 height)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // The size must match exactly, because the copy below fills width times height pixels, row
    // after row without padding.
    if(pixels == nullptr || width != graphics.width() || height != graphics.height())
      return kInvalidArgument;
    const ICanvas& canvas = graphics.draw_all();
    // canvas is a reference to what graphics drew, so its pixels are copied out before close. Each
    // factor is widened before the multiplication, which keeps the product out of 32-bit
    // arithmetic.
    std::copy_n(canvas.data(), static_cast<size_t>(width) * static_cast<size_t>(height), pixels);
    // Without a window the back buffer is not kept.
    if(!graphics.is_open())
      graphics.close();
    return kResultOk;
  });
}

// ---- The editor's edits ----

void IPlugVST3::begin_edit(int index)
{
  // The parameter's index serves directly as its VST 3 ID. Without a handler the edit is dropped
  // silently; the local pointer holds a reference until the call returns.
  if(const IPtr<Vst::IComponentHandler> handler = component_handler())
    handler->beginEdit(static_cast<Vst::ParamID>(index));
}

void IPlugVST3::perform_edit(int index, double normalized)
{
  // Belongs between begin_edit and end_edit for the same index, with the value in the VST 3 range
  // of 0 to 1.
  if(const IPtr<Vst::IComponentHandler> handler = component_handler())
    handler->performEdit(static_cast<Vst::ParamID>(index), normalized);
}

void IPlugVST3::end_edit(int index)
{
  if(const IPtr<Vst::IComponentHandler> handler = component_handler())
    handler->endEdit(static_cast<Vst::ParamID>(index));
}
