// The editor's window on Linux for the VST 3 layer: the X11 editor, serviced from the host's IRunLoop (the
// X connection's descriptor and a timer).
#include "base/source/fobject.h"
#include "framework/IGraphics.h"
#include "host/PlatformView.h"
#include "platform/linux/X11Editor.h"
#include "pluginterfaces/gui/iplugview.h"

using namespace Steinberg;

namespace
{
  /// What the run loop calls; it may outlive the window if the host keeps a reference.
  class Handler final : public FObject, public Linux::IEventHandler, public Linux::ITimerHandler
  {
  public:
    explicit Handler(X11Editor* editor) : editor(editor) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
      // The pointer is null once the window has detached, so a late call from the run loop does
      // nothing.
      if(editor != nullptr)
        editor->on_events();
    }
    void PLUGIN_API onTimer() override
    {
      if(editor != nullptr)
        editor->on_timer();
    }
    void detach() { editor = nullptr; }

    OBJ_METHODS(Handler, FObject)
    DEFINE_INTERFACES
      DEF_INTERFACE(Linux::IEventHandler)
      DEF_INTERFACE(Linux::ITimerHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

  private:
    X11Editor* editor;
  };

  class X11Window final : public PlatformView::Window
  {
  public:
    X11Window(IGraphics& graphics, ::Window parent, IPlugFrame* frame);
    ~X11Window() override;
    bool is_open() const { return editor.is_open(); }

  private:
    // The handler keeps a plain pointer to this member, which is why the destructor detaches it
    // before the members go.
    X11Editor editor;
    IPtr<Linux::IRunLoop> run_loop;
    IPtr<Handler> handler;
    // One flag for each registration, since the host may accept one and refuse the other; the
    // destructor undoes just what succeeded.
    bool events_registered = false;
    bool timer_registered = false;
  };

  X11Window::X11Window(IGraphics& graphics, ::Window parent, IPlugFrame* frame) : editor(graphics, parent)
  {
    if(!editor.is_open())
      return;
    if(frame != nullptr)
    {
      // queryInterface hands back a reference already counted for the caller, so owned() adopts it
      // without adding another.
      void* loop = nullptr;
      if(frame->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop != nullptr)
        run_loop = owned(static_cast<Linux::IRunLoop*>(loop));
    }
    if(run_loop != nullptr)
    {
      handler = owned(new Handler(&editor));
      events_registered = run_loop->registerEventHandler(handler, editor.connection()) == kResultOk;
      timer_registered = run_loop->registerTimer(handler, static_cast<Linux::TimerInterval>(graphics.timer_interval_ms()))
                      == kResultOk;
    }
    // With neither registration accepted, the run loop will not call the handler, so the editor is
    // shown here.
    if(!events_registered && !timer_registered)
      editor.show_once();
  }

  X11Window::~X11Window()
  {
    if(handler != nullptr)
    {
      // Detaching comes first: a callback during or after the unregistering, or through a
      // reference the host still holds, then finds no editor. A handler exists only if run_loop
      // does, so run_loop needs no test here.
      handler->detach();
      if(events_registered)
        run_loop->unregisterEventHandler(handler);
      if(timer_registered)
        run_loop->unregisterTimer(handler);
    }
  }
}

const char* PlatformView::window_type()
{
  return "X11EmbedWindowID";
}

std::unique_ptr<PlatformView::Window> PlatformView::open(IGraphics& graphics, void* parent, IPlugFrame* frame)
{
  // The parent is an X11 window number carried in the pointer's bits, not an address to follow.
  auto window = std::make_unique<X11Window>(graphics, static_cast<::Window>(reinterpret_cast<uintptr_t>(parent)), frame);
  // The constructor reports failure through is_open(); returning null here also destroys the
  // half-made window.
  if(!window->is_open())
    return nullptr;
  return window;
}
