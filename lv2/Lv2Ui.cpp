/*
 * Hosts a plug-in's editor behind the C function table that `descriptor` returns. The host calls
 * `instantiate`, which builds a `Ui` and hands it over as the opaque handle the other functions
 * cast back; `cleanup` ends it. Edits travel from the editor through the `IEditHost` calls to the
 * host's write function, and port values travel back through `port_event` into the parameters. The
 * UI's plug-in is separate from the one that processes, so the two meet only through the host's
 * ports.
 */
#include "lv2/Lv2Ui.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/IGraphics.h"
#include "framework/IParam.h"
#include "lv2/Lv2Features.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "lv2/Lv2Values.h"
#include "platform/linux/X11Editor.h"

namespace
{
  // LV2 passes `instantiate` no pointer of our own, so the factory waits here; `descriptor` sets
  // it before the host can have the function.
  Lv2Plugin::Create create_plug = nullptr;

  /// One UI: a plug-in's values of its own, the ones the UI shows (gray controls as the plug-in's), its
  /// editor in a window, and the host's ways back to the plug-in's ports.
  class Ui final : private IEditHost
  {
  public:
    Ui(std::unique_ptr<IPlugBase> new_plug, unsigned long parent, LV2UI_Write_Function write,
       LV2UI_Controller controller, const LV2UI_Touch* touch)
      : plug(std::move(new_plug)), ports(*plug), write(write), controller(controller), touch(touch)
    {
      plug->set_edit_host(this);
      if(IGraphics* graphics = plug->get_graphics())
        editor = std::make_unique<X11Editor>(*graphics, parent);
    }

    ~Ui() override
    {
      // The window shows the plug-in's editor: it goes first.
      editor.reset();
      // Cleared while the plug-in still exists, so it does not keep a pointer to an object that is
      // going away.
      plug->set_edit_host(nullptr);
    }

    bool is_open() const { return editor != nullptr && editor->is_open(); }
    LV2UI_Widget widget() const { return reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(editor->window_id())); }
    IGraphics& graphics() { return *plug->get_graphics(); }

    /// A port's value from the host: a parameter the editor shows takes it as the plug-in does.
    void port_event(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
      // Audio ports and the three host ports give -1. Format 0 is LV2's plain float, and the size
      // is checked before the buffer is read as one.
      const int index = ports.param_of(port);
      if(index < 0 || format != 0 || size != sizeof(float))
        return;
      const float value = *static_cast<const float*>(buffer);
      // Compared as floats, because a parameter's 0.1 and the port's 0.1f differ as doubles. The
      // host's echo of a value just written thus sets nothing again.
      if(value != static_cast<float>(plug->get_param(index)->get()))
        plug->set_param_plain_and_notify(index, Lv2Values::plain_of(value));
    }

    void idle() { editor->on_timer(); }

  private:
    // IEditHost: the editor's edits, to the plug-in's ports through the host.
    void begin_edit(int index) override
    {
      if(touch != nullptr)
        touch->touch(touch->handle, ports.param(index), true);
    }
    void perform_edit(int index, double) override
    {
      // The value passed in is ignored and the parameter's own plain value is sent, so the
      // parameter must hold the new value before this call.
      const auto value = static_cast<float>(plug->get_param(index)->get());
      write(controller, ports.param(index), sizeof(float), 0, &value);
    }
    void end_edit(int index) override
    {
      if(touch != nullptr)
        touch->touch(touch->handle, ports.param(index), false);
    }

    // The order matters: `ports` is initialised from `plug`, and `editor` draws graphics that the
    // plug-in owns.
    std::unique_ptr<IPlugBase> plug;
    Lv2Ports ports;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    std::unique_ptr<X11Editor> editor;
  };

  LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
  {
    const void* parent = Lv2Features::find(features, LV2_UI__parent);
    if(parent == nullptr || write == nullptr || widget == nullptr)
      return nullptr;
    try
    {
      auto ui = std::make_unique<Ui>(create_plug(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
                                     write, controller,
                                     static_cast<const LV2UI_Touch*>(Lv2Features::find(features, LV2_UI__touch)));
      // `widget` and `idle` use the editor without a null check, so a `Ui` without an open window
      // must not reach the host. Returning here destroys it.
      if(!ui->is_open())
        return nullptr;
      if(const auto* resize = static_cast<const LV2UI_Resize*>(Lv2Features::find(features, LV2_UI__resize)))
        resize->ui_resize(resize->handle, ui->graphics().width(), ui->graphics().height());
      *widget = ui->widget();
      // From here the host owns the object, until it calls `cleanup`.
      return ui.release();
    }
    catch(...)
    {
      // An exception must not cross into the host through the C interface; null tells it that no
      // UI was made.
      return nullptr;
    }
  }

  void cleanup(LV2UI_Handle handle)
  {
    delete static_cast<Ui*>(handle);
  }

  void port_event(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
  {
    static_cast<Ui*>(handle)->port_event(port, size, format, buffer);
  }

  int idle(LV2UI_Handle handle)
  {
    static_cast<Ui*>(handle)->idle();
    // Zero asks the host to go on calling; any other value would say the window has been closed.
    return 0;
  }

  const void* extension_data(const char* uri)
  {
    static const LV2UI_Idle_Interface idle_interface{idle};
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle_interface : nullptr;
  }
}

const LV2UI_Descriptor* Lv2Ui::descriptor(Lv2Plugin::Create create, Lv2Plugin::Identity identity)
{
  create_plug = create;
  // The descriptor keeps a bare pointer to this text, so the string has to be static as well.
  static const std::string uri = Lv2Uris::ui(identity());
  static const LV2UI_Descriptor made{uri.c_str(), instantiate, cleanup, port_event, extension_data};
  return &made;
}
