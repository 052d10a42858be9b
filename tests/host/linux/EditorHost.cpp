/*
 * Acts as a small plug-in host on X11, so that tests can open an editor, operate it and look at
 * the result. EmbeddedView creates the editor's view, gives it a Frame and attaches it to a
 * HostWindow; through the Frame the view reaches the RunLoop, where it registers its timers and
 * descriptors. A test sends input through the window and then runs the loop, since the view's
 * callbacks are called only from there. The window and the loop must outlive the view. Edits,
 * resize requests and X errors are recorded for later checks, and captured images can be compared
 * with PNG files.
 */
#include "tests/host/linux/EditorHost.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace Steinberg;

namespace
{
  // The run loop's interface identifiers, spelled out here: the SDK declares them, and the test host
  // must not depend on which library of the build happens to define them.
  const TUID run_loop_iid = INLINE_UID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

  bool same_iid(const TUID a, const TUID b)
  {
    return std::memcmp(a, b, sizeof(TUID)) == 0;
  }

  // Answers a query for FUnknown or for the one interface the object has. The caller names that
  // interface as the template argument, so the object is converted to that base before its address
  // becomes a void pointer. A refused query leaves a null pointer behind.
  template<class Interface>
  tresult answer(Interface* object, const TUID iid, const TUID own, void** obj)
  {
    if(same_iid(iid, FUnknown::iid) || same_iid(iid, own))
    {
      *obj = object;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }

  // Keeps the error instead of letting Xlib's default handler end the process. The display is
  // stored too, because describe() needs it to look up the text.
  int record_x_error(Display* display, XErrorEvent* event)
  {
    EditorHost::x_errors().push_back({display, event->error_code, event->request_code});
    return 0;
  }
}

// ---- RunLoop ----

tresult PLUGIN_API EditorHost::RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  if(handler == nullptr || fd < 0)
    return kInvalidArgument;
  // One handler may be registered for several descriptors; each gets its own entry.
  event_handlers.push_back({handler, fd});
  ++tally.handlers_registered;
  return kResultTrue;
}

tresult PLUGIN_API EditorHost::RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  // Drops all entries of the handler, whatever their descriptor, and the tally goes up by one for
  // the call. A handler that is not registered is refused and not counted.
  const auto removed = std::erase_if(event_handlers, [&](const Handler& h) { return h.handler == handler; });
  if(removed == 0)
    return kInvalidArgument;
  ++tally.handlers_unregistered;
  return kResultTrue;
}

tresult PLUGIN_API EditorHost::RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  // An interval of zero is refused: such a timer would always be due, and run_for() would never
  // sleep.
  if(handler == nullptr || milliseconds == 0)
    return kInvalidArgument;
  // The first call is due one full interval after the registration.
  timers.push_back({handler, milliseconds, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)});
  ++tally.timers_registered;
  return kResultTrue;
}

tresult PLUGIN_API EditorHost::RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  const auto removed = std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; });
  if(removed == 0)
    return kInvalidArgument;
  ++tally.timers_unregistered;
  return kResultTrue;
}

tresult PLUGIN_API EditorHost::RunLoop::queryInterface(const TUID iid, void** obj)
{
  return answer<IRunLoop>(this, iid, run_loop_iid, obj);
}

// The descriptor is compared as well, because a handler may have dropped one of its descriptors
// and kept another.
bool EditorHost::RunLoop::still_registered(const Linux::IEventHandler* handler, int fd) const
{
  return std::any_of(event_handlers.begin(), event_handlers.end(),
                     [&](const Handler& h) { return h.handler == handler && h.fd == fd; });
}

bool EditorHost::RunLoop::still_registered(const Linux::ITimerHandler* handler) const
{
  return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
}

// Each round calls the due timers, sleeps in poll() until the next timer or the end, and then
// serves the descriptors. The time is checked at the end of a round, so even a duration of zero
// serves what is pending once.
void EditorHost::RunLoop::run_for(std::chrono::milliseconds duration)
{
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + duration;
  for(;;)
  {
    // Callbacks may register or unregister anything: work on copies, and call only what is still there.
    auto now = clock::now();
    const std::vector<Timer> due = timers;
    for(const Timer& t : due)
    {
      if(t.due <= now && still_registered(t.handler))
      {
        // The next due time is set before the call, so it cannot overwrite what the callback
        // itself registers. It counts from now, not from the missed time: a 10 ms timer due at 100
        // and served at 137 is next due at 147, without calls to catch up.
        for(Timer& registered : timers)
          if(registered.handler == t.handler)
            registered.due = now + std::chrono::milliseconds(registered.interval_ms);
        ++fired;
        t.handler->onTimer();
      }
    }

    now = clock::now();
    auto wake = end;
    for(const Timer& t : timers)
      wake = std::min(wake, t.due);
    // Rounding up keeps poll() from waking just before a timer is due and spinning: 2.3 ms becomes
    // 3, where a plain cast gives 2. The lower bound of zero matters because poll() takes a
    // negative timeout as waiting forever.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, clock::duration::zero()));

    // This copy is taken after the timers have run, since they may have changed the registrations.
    const std::vector<Handler> watched = event_handlers;
    std::vector<pollfd> fds;
    for(const Handler& h : watched)
      fds.push_back({h.fd, POLLIN, 0});
    // With no descriptors this is a plain sleep. If a signal interrupts it, the result is
    // negative, no handler is called and the loop goes on.
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    for(size_t i = 0; ready > 0 && i < fds.size(); ++i)
    {
      // A hang-up or an error is reported even though only POLLIN was asked for; it is passed on
      // too, so that the handler can notice a closed connection. The registration is checked again
      // because an earlier callback of this round may have removed it.
      if((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && still_registered(watched[i].handler, watched[i].fd))
        watched[i].handler->onFDIsSet(watched[i].fd);
    }
    if(clock::now() >= end)
      return;
  }
}

// Asks the condition first, so one that already holds returns true without running any callback.
// Otherwise it runs the loop in slices of 5 ms and asks again after each, also after the last one,
// before it gives up. It can therefore take longer than the timeout by a slice and the time of its
// callbacks.
bool EditorHost::RunLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
  const auto end = std::chrono::steady_clock::now() + timeout;
  while(!done())
  {
    if(std::chrono::steady_clock::now() >= end)
      return false;
    run_for(5ms);
  }
  return true;
}

std::vector<uint64_t> EditorHost::RunLoop::timer_intervals() const
{
  std::vector<uint64_t> intervals;
  for(const Timer& t : timers)
    intervals.push_back(t.interval_ms);
  return intervals;
}

// The tally is left alone, so registrations the plug-in never took back can still be seen in it.
void EditorHost::RunLoop::forget_all()
{
  event_handlers.clear();
  timers.clear();
}

// ---- Frame ----

tresult PLUGIN_API EditorHost::Frame::resizeView(IPlugView* view, ViewRect* new_size)
{
  if(view == nullptr || new_size == nullptr)
    return kInvalidArgument;
  // The request is recorded and granted at once: the view gets onSize() before its own call
  // returns. The host window itself is not resized.
  resize_requests.push_back(*new_size);
  return view->onSize(new_size);
}

tresult PLUGIN_API EditorHost::Frame::queryInterface(const TUID iid, void** obj)
{
  // This is how the view finds the run loop. Without a loop the query falls through and is
  // refused, so a host that offers none can be played too.
  if(loop != nullptr && same_iid(iid, run_loop_iid))
  {
    *obj = static_cast<Linux::IRunLoop*>(loop);
    return kResultOk;
  }
  return answer<IPlugFrame>(this, iid, IPlugFrame::iid, obj);
}

// ---- EditRecorder ----

tresult PLUGIN_API EditorHost::EditRecorder::beginEdit(ParamID id)
{
  // Begin and end carry no value, so both numbers are zero. The last field tells whether the call
  // came on the UI thread.
  edits.push_back({Edit::begin, id, 0.0, 0.0, std::this_thread::get_id() == ui_thread});
  return kResultOk;
}

tresult PLUGIN_API EditorHost::EditRecorder::performEdit(ParamID id, ParamValue value)
{
  // What the controller holds at this moment is stored next to the value sent, so a test can see
  // whether the controller was updated before the host was told. Without a controller the two are
  // equal.
  const ParamValue held = controller != nullptr ? controller->getParamNormalized(id) : value;
  edits.push_back({Edit::perform, id, value, held, std::this_thread::get_id() == ui_thread});
  return kResultOk;
}

tresult PLUGIN_API EditorHost::EditRecorder::endEdit(ParamID id)
{
  edits.push_back({Edit::end, id, 0.0, 0.0, std::this_thread::get_id() == ui_thread});
  return kResultOk;
}

tresult PLUGIN_API EditorHost::EditRecorder::restartComponent(int32)
{
  return kResultOk;
}

tresult PLUGIN_API EditorHost::EditRecorder::queryInterface(const TUID iid, void** obj)
{
  return answer<IComponentHandler>(this, iid, Vst::IComponentHandler::iid, obj);
}

// ---- X errors ----

void EditorHost::install_error_handler()
{
  // Xlib has one error handler per process, so this covers every connection, the editor's
  // included.
  XSetErrorHandler(record_x_error);
}

std::vector<EditorHost::XErrorRecord>& EditorHost::x_errors()
{
  // Xlib's handler takes no user pointer, so the records go to a single list, created on first
  // use.
  static std::vector<XErrorRecord> errors;
  return errors;
}

std::string EditorHost::describe(const std::vector<XErrorRecord>& errors)
{
  std::string text;
  for(const XErrorRecord& e : errors)
  {
    char name[80] = {};
    // The text is looked up through the recorded display, so that connection must still be open.
    XGetErrorText(e.display, e.error_code, name, sizeof(name));
    text += std::string(text.empty() ? "" : "; ") + name + " (request " + std::to_string(e.request_code) + ")";
  }
  return text;
}

// ---- images ----

EditorHost::Image EditorHost::read_png(const std::string& path)
{
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if(png_image_begin_read_from_file(&png, path.c_str()) == 0)
    throw std::runtime_error("cannot read " + path + ": " + png.message);
  // The format is chosen between the two read calls: libpng then converts the file to 3 bytes per
  // pixel, and PNG_IMAGE_SIZE depends on it.
  png.format = PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if(png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0)
    throw std::runtime_error("cannot decode " + path + ": " + png.message);
  return image;
}

void EditorHost::write_png(const std::string& path, const Image& image)
{
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr);
}

// Compares the pixels from left and top up to, but not including, right and bottom; a negative
// right or bottom means the image's edge. Images of different sizes throw.
EditorHost::Difference EditorHost::compare(const Image& a, const Image& b, int left, int top, int right, int bottom)
{
  if(a.width != b.width || a.height != b.height)
    throw std::runtime_error("images of different sizes: " + std::to_string(a.width) + " x " +
                             std::to_string(a.height) + " and " + std::to_string(b.width) + " x " +
                             std::to_string(b.height));
  right = right < 0 ? a.width : right;
  bottom = bottom < 0 ? a.height : bottom;
  Difference d;
  // Left and top start at the far edge, so the first differing pixel lowers them to its own place.
  // A single difference at 10, 4 gives the box 10, 4 - 11, 5.
  d.left = a.width;
  d.top = a.height;
  for(int y = top; y < bottom; ++y)
  {
    for(int x = left; x < right; ++x)
    {
      // A pixel counts by its largest channel difference: 10, 20, 30 against 12, 20, 25 gives 5.
      int largest = 0;
      for(int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(a.channel(x, y, c) - b.channel(x, y, c)));
      if(largest == 0)
        continue;
      if(d.pixels++ == 0)
      {
        d.first_x = x;
        d.first_y = y;
      }
      d.largest = std::max(d.largest, largest);
      d.left = std::min(d.left, x);
      d.top = std::min(d.top, y);
      d.right = std::max(d.right, x + 1);
      d.bottom = std::max(d.bottom, y + 1);
    }
  }
  // Without a difference, left and top would still hold the image's size.
  if(d.pixels == 0)
    d.left = d.top = 0;
  return d;
}

std::string EditorHost::describe(const Difference& d)
{
  if(d.pixels == 0)
    return "identical";
  return std::to_string(d.pixels) + " pixels differ (by up to " + std::to_string(d.largest) + "), first at " +
         std::to_string(d.first_x) + ", " + std::to_string(d.first_y) + ", all within " + std::to_string(d.left) +
         ", " + std::to_string(d.top) + " - " + std::to_string(d.right) + ", " + std::to_string(d.bottom);
}

// ---- HostWindow ----

EditorHost::HostWindow::HostWindow(int x, int y, int width, int height)
{
  connection = XOpenDisplay(nullptr);
  if(connection == nullptr)
    throw std::runtime_error("cannot open the X display (DISPLAY is not set, or no server answers)");
  const int screen = DefaultScreen(connection);
  id = XCreateSimpleWindow(connection, RootWindow(connection, screen), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, BlackPixel(connection, screen),
                           BlackPixel(connection, screen));
  XStoreName(connection, id, "Dravelin editor test host");
  XMapWindow(connection, id);
  // The sync makes sure the server has the window before its id is used over another connection,
  // such as the editor's.
  XSync(connection, False);
}

EditorHost::HostWindow::~HostWindow()
{
  XDestroyWindow(connection, id);
  XCloseDisplay(connection);
}

std::vector<EditorHost::WindowId> EditorHost::HostWindow::children() const
{
  XSync(connection, False);
  Window root = 0, parent = 0;
  Window* list = nullptr;
  unsigned count = 0;
  std::vector<WindowId> result;
  if(XQueryTree(connection, id, &root, &parent, &list, &count) != 0)
  {
    // The list belongs to Xlib and is copied before it is freed; it is null when there are no
    // children.
    result.assign(list, list + count);
    if(list != nullptr)
      XFree(list);
  }
  return result;
}

EditorHost::WindowId EditorHost::HostWindow::editor_window() const
{
  const auto list = children();
  // Gives 0 for no child and also for several, so a leftover second window does not pass for the
  // editor.
  return list.size() == 1 ? list.front() : 0;
}

EditorHost::HostWindow::Geometry EditorHost::HostWindow::geometry(WindowId child) const
{
  XWindowAttributes attributes{};
  Geometry g;
  // If the window cannot be queried, the default geometry is returned. IsViewable needs all the
  // window's ancestors to be mapped as well.
  if(XGetWindowAttributes(connection, child, &attributes) != 0)
    g = {attributes.x, attributes.y, attributes.width, attributes.height, attributes.map_state == IsViewable};
  return g;
}

bool EditorHost::HostWindow::has_property(WindowId child, const char* atom_name) const
{
  // The atom is looked up but not created; a name the server does not know cannot be a property of
  // any window.
  const Atom atom = XInternAtom(connection, atom_name, True);
  if(atom == None)
    return false;
  int count = 0;
  Atom* atoms = XListProperties(connection, child, &count);
  const bool found = atoms != nullptr && std::find(atoms, atoms + count, atom) != atoms + count;
  if(atoms != nullptr)
    XFree(atoms);
  return found;
}

EditorHost::WindowId EditorHost::HostWindow::input_focus() const
{
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(connection, &focus, &revert);
  return focus;
}

void EditorHost::HostWindow::move(WindowId child, int x, int y)
{
  int root_x = 0, root_y = 0;
  Window ignored = 0;
  // The position is relative to the child, while the simulated pointer moves in root coordinates.
  XTranslateCoordinates(connection, child, DefaultRootWindow(connection), x, y, &root_x, &root_y, &ignored);
  XTestFakeMotionEvent(connection, -1, root_x, root_y, CurrentTime);
  XSync(connection, False);
}

// The button goes down wherever the pointer is, so move() has to come first.
void EditorHost::HostWindow::press(int button)
{
  XTestFakeButtonEvent(connection, static_cast<unsigned>(button), True, CurrentTime);
  XSync(connection, False);
}

void EditorHost::HostWindow::release(int button)
{
  XTestFakeButtonEvent(connection, static_cast<unsigned>(button), False, CurrentTime);
  XSync(connection, False);
}

namespace
{
  // Presses and releases the key that carries the symbol, since XTest sends key codes rather than
  // symbols. On a US keyboard '+' shares its key with '=': the unshifted symbol differs from the
  // wanted one, so Shift goes down before the key and up after it.
  void strike(Display* display, KeySym symbol)
  {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if(code == 0)
      throw std::runtime_error("the keyboard map has no key for keysym " + std::to_string(symbol));
    // Symbols on the shifted level of their key (such as '+') need Shift held.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if(shifted)
      XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if(shifted)
      XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
  }
}

void EditorHost::HostWindow::key(Key which)
{
  switch(which)
  {
  case Key::enter: strike(connection, XK_Return); break;
  case Key::escape: strike(connection, XK_Escape); break;
  case Key::backspace: strike(connection, XK_BackSpace); break;
  }
}

void EditorHost::HostWindow::type(const std::string& text)
{
  for(const char c : text)
  {
    // Digits and lower-case letters have consecutive keysyms, so '7' becomes XK_0 + 7. Other
    // characters, capitals included, throw unless listed here; those before them have already been
    // typed.
    KeySym symbol = 0;
    if(c >= '0' && c <= '9')
      symbol = XK_0 + static_cast<KeySym>(c - '0');
    else if(c >= 'a' && c <= 'z')
      symbol = XK_a + static_cast<KeySym>(c - 'a');
    else if(c == ' ')
      symbol = XK_space;
    else if(c == '.')
      symbol = XK_period;
    else if(c == '-')
      symbol = XK_minus;
    else if(c == '+')
      symbol = XK_plus;
    else
      throw std::runtime_error(std::string("no key to type '") + c + "'");
    strike(connection, symbol);
  }
}

EditorHost::Image EditorHost::HostWindow::capture(WindowId child, int width, int height) const
{
  XSync(connection, False);
  // The window must be viewable and the area inside it, otherwise the server reports an error. The
  // null result can be turned into an exception only if the installed handler has kept Xlib from
  // ending the process.
  XImage* shot = XGetImage(connection, child, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           AllPlanes, ZPixmap);
  if(shot == nullptr)
    throw std::runtime_error("XGetImage failed for window " + std::to_string(child));
  // Each channel's position and width from the visual's masks (24-bit TrueColor: 8 bits each).
  auto component = [](unsigned long pixel, unsigned long mask)
  {
    // The mask is shifted down until its lowest bit is set: for 0xff0000 the shift is 16, and
    // pixel 0x336699 gives 0x33. Narrower channels are stretched to 0 - 255: with 5 bits, 31
    // becomes 255 and 16 becomes 131. The lower bound of 1 avoids a division by zero for an empty
    // mask.
    int shift = 0;
    while(mask != 0 && (mask & 1) == 0)
    {
      mask >>= 1;
      ++shift;
    }
    const unsigned long value = (pixel >> shift) & mask;
    return static_cast<uint8_t>(mask == 0xff ? value : value * 255 / std::max(mask, 1ul));
  };
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width * height * 3));
  for(int y = 0; y < height; ++y)
  {
    for(int x = 0; x < width; ++x)
    {
      const unsigned long pixel = XGetPixel(shot, x, y);
      uint8_t* out = &image.rgb[static_cast<size_t>((y * width + x) * 3)];
      out[0] = component(pixel, shot->red_mask);
      out[1] = component(pixel, shot->green_mask);
      out[2] = component(pixel, shot->blue_mask);
    }
  }
  // This also frees the pixel data, which has been copied by now.
  XDestroyImage(shot);
  return image;
}

// ---- EmbeddedView ----

EditorHost::EmbeddedView::EmbeddedView(Vst::IEditController* controller, HostWindow& parent, RunLoop* loop)
  : frame(loop)
{
  plug_view = controller->createView(Vst::ViewType::kEditor);
  if(plug_view == nullptr)
    return;
  // The frame is set before attaching, so that the view can already reach the run loop while it
  // opens.
  plug_view->setFrame(&frame);
  attached_result = plug_view->attached(parent.parent_handle(), kPlatformTypeX11EmbedWindowID);
  open = attached_result == kResultOk;
}

EditorHost::EmbeddedView::~EmbeddedView()
{
  close();
}

// Can be called more than once: the pointer is cleared at the end, so the destructor's call does
// nothing after an explicit one. removed() is called only if attaching succeeded, and release()
// comes last because it may destroy the view.
void EditorHost::EmbeddedView::close()
{
  if(plug_view == nullptr)
    return;
  if(open)
    plug_view->removed();
  open = false;
  plug_view->setFrame(nullptr);
  plug_view->release();
  plug_view = nullptr;
}

// ---- process ----

int EditorHost::open_descriptors()
{
  int count = 0;
  // The iteration has a descriptor of its own open, which is counted too, so compare two results
  // rather than rely on one number.
  for([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}
