// A small Linux host for the module's editor: its own X connection and top-level window, the run loop a
// Linux VST 3 host offers its plug-in views, a frame, a component handler that records edits in order,
// XTest input, and window captures. Everything reaches the plug-in through VST 3 and the X server only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

struct _XDisplay;

namespace EditorHost
{
  using Steinberg::tresult;
  using Steinberg::Vst::ParamID;
  using Steinberg::Vst::ParamValue;
  using namespace std::chrono_literals;

  /// The editor's size.
  inline constexpr int editor_width = 1261;
  inline constexpr int editor_height = 280;

  /// The run loop of the host's UI thread: polls the registered file descriptors and fires the registered
  /// timers. Counts every registration, so that a test can tell what a view left behind.
  class RunLoop final : public Steinberg::Linux::IRunLoop
  {
  public:
    struct Counts
    {
      int handlers_registered = 0;
      int handlers_unregistered = 0;
      int timers_registered = 0;
      int timers_unregistered = 0;
    };

    tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    /// Services descriptors and timers for `duration`, as a host's idle loop does.
    void run_for(std::chrono::milliseconds duration);
    /// Services whatever is ready now, without waiting.
    void run_ready() { run_for(0ms); }
    /// Services until `done` answers true or `timeout` passes; answers `done()`.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10000ms);

    size_t handlers() const { return event_handlers.size(); }
    size_t timer_count() const { return timers.size(); }
    /// The interval of each registered timer, in milliseconds.
    std::vector<uint64_t> timer_intervals() const;
    const Counts& counts() const { return tally; }
    /// How many timer callbacks ran so far.
    long timer_calls() const { return fired; }
    /// Forgets what is registered (after a test has reported a leak: nothing is called back any more).
    void forget_all();

  private:
    struct Handler
    {
      Steinberg::Linux::IEventHandler* handler;
      int fd;
    };
    struct Timer
    {
      Steinberg::Linux::ITimerHandler* handler;
      uint64_t interval_ms;
      std::chrono::steady_clock::time_point due;
    };
    bool still_registered(const Steinberg::Linux::IEventHandler* handler, int fd) const;
    bool still_registered(const Steinberg::Linux::ITimerHandler* handler) const;

    std::vector<Handler> event_handlers;
    std::vector<Timer> timers;
    Counts tally;
    long fired = 0;
  };

  /// The host's IPlugFrame: answers IRunLoop (unless made without one) and honours resizeView by
  /// confirming the size with onSize, as the VST 3 workflow asks.
  class Frame final : public Steinberg::IPlugFrame
  {
  public:
    explicit Frame(RunLoop* run_loop) : loop(run_loop) {}

    tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* new_size) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    std::vector<Steinberg::ViewRect> resize_requests;

  private:
    RunLoop* loop;
  };

  /// One call the plug-in made on the component handler.
  struct Edit
  {
    enum Kind
    {
      begin,
      perform,
      end,
    };
    Kind kind;
    ParamID id;
    ParamValue value;             // performEdit only
    ParamValue controller_value;  // performEdit only: what the controller answered for `id` meanwhile
    bool on_ui_thread;
  };

  /// The host's IComponentHandler: every edit in the order it came.
  class EditRecorder final : public Steinberg::Vst::IComponentHandler
  {
  public:
    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    std::vector<Edit> edits;
    std::thread::id ui_thread = std::this_thread::get_id();
    /// Asked for the parameter's value from inside performEdit, as some hosts do; may stay null.
    Steinberg::Vst::IEditController* controller = nullptr;
  };

  /// Xlib errors seen by the process (on any connection: the handler is process-wide), recorded instead of
  /// Xlib's default of exiting.
  using Display = _XDisplay;
  /// An X window id.
  using WindowId = unsigned long;

  struct XErrorRecord
  {
    Display* display;
    int error_code;
    int request_code;
  };
  void install_error_handler();
  std::vector<XErrorRecord>& x_errors();
  std::string describe(const std::vector<XErrorRecord>& errors);

  /// 8-bit RGB pixels, row by row.
  struct Image
  {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint8_t channel(int x, int y, int c) const { return rgb[static_cast<size_t>((y * width + x) * 3 + c)]; }
  };
  /// Reads a PNG file (any colour type, composited on nothing: alpha is dropped). Throws on failure.
  Image read_png(const std::string& path);
  void write_png(const std::string& path, const Image& image);
  /// Where two images of the same size differ: the count of pixels, the largest channel difference, the
  /// first differing pixel and the bounding box of the differences.
  struct Difference
  {
    long pixels = 0;
    int largest = 0;
    int first_x = -1, first_y = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Difference compare(const Image& a, const Image& b, int left = 0, int top = 0, int right = -1, int bottom = -1);
  std::string describe(const Difference& difference);

  /// A top-level window of the host's own X connection, the parent the view is embedded in.
  class HostWindow
  {
  public:
    /// Opens the connection ($DISPLAY) and maps a window at root position x, y.
    HostWindow(int x = 0, int y = 0, int width = editor_width, int height = editor_height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* display() const { return connection; }
    WindowId window() const { return id; }
    /// The parent handle a VST 3 host passes to attached() for "X11EmbedWindowID".
    void* parent_handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

    /// The window's children, in stacking order.
    std::vector<WindowId> children() const;
    /// The one child window (the embedded editor); 0 when there is not exactly one.
    WindowId editor_window() const;

    struct Geometry
    {
      int x = 0, y = 0, width = 0, height = 0;  // relative to the parent
      bool viewable = false;
    };
    Geometry geometry(WindowId child) const;
    /// Whether `child` carries the property named `atom`.
    bool has_property(WindowId child, const char* atom) const;
    /// The window that has the keyboard focus.
    WindowId input_focus() const;

    /// XTest input at editor coordinates of `child` (origin at its top-left corner). Each call ends with
    /// XSync, so the server has delivered the event when it returns.
    void move(WindowId child, int x, int y);
    void press(int button = 1);
    void release(int button = 1);
    enum class Key
    {
      enter,
      escape,
      backspace,
    };
    /// Presses and releases a key.
    void key(Key key);
    /// Types `text`: digits, letters, space, '.', '-', '+'.
    void type(const std::string& text);

    /// The pixels of `child` as the server holds them (XGetImage, 24-bit TrueColor).
    Image capture(WindowId child, int width = editor_width, int height = editor_height) const;

  private:
    Display* connection = nullptr;
    WindowId id = 0;
  };

  /// A view of a plug-in embedded the way a Linux host does it: createView("editor"), setFrame,
  /// attached(window id, "X11EmbedWindowID"); the destructor calls removed, setFrame(nullptr) and releases.
  class EmbeddedView
  {
  public:
    /// `loop` nullptr: a frame that offers no run loop.
    EmbeddedView(Steinberg::Vst::IEditController* controller, HostWindow& parent, RunLoop* loop);
    ~EmbeddedView();
    EmbeddedView(const EmbeddedView&) = delete;
    EmbeddedView& operator=(const EmbeddedView&) = delete;

    Steinberg::IPlugView* view() const { return plug_view; }
    const Frame& host_frame() const { return frame; }
    tresult attach_result() const { return attached_result; }
    /// removed(), setFrame(nullptr), release; done once (the destructor does it if not yet done).
    void close();

  private:
    Steinberg::IPlugView* plug_view = nullptr;
    Frame frame;
    tresult attached_result = Steinberg::kResultFalse;
    bool open = false;
  };

  /// The number of open file descriptors of this process (a lost X connection keeps its socket).
  int open_descriptors();
}
