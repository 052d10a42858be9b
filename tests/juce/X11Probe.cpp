/*
 * Asks the X server, over a connection of its own, which windows carry the _XEMBED_INFO property,
 * what pixels they show and whether they still exist. A caller opens a Display, passes a top
 * window to xembed_clients and can hand a Client it returns to picture. The error handler and its
 * two counters serve the whole process, so errors from other Xlib connections land in the same
 * totals. That is why exists puts both counters back after a lookup that may fail by design.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace
{
  int errors = 0;
  int other_errors = 0;  // of any kind but BadAtom

  int count_error(::Display*, XErrorEvent* event)
  {
    ++errors;
    other_errors += event->error_code != BadAtom ? 1 : 0;
    return 0;
  }

  ::Display* x(void* connection)
  {
    return static_cast<::Display*>(connection);
  }

  // An empty result means either no children or a failed query, such as a window destroyed during
  // the walk; the caller carries on in both cases.
  std::vector<Window> children(::Display* display, Window window)
  {
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if(XQueryTree(display, window, &root, &parent, &list, &count) != 0 && list != nullptr)
    {
      result.assign(list, list + count);
      XFree(list);
    }
    return result;
  }
}

void X11Probe::install_error_handler()
{
  XSetErrorHandler(count_error);
}

int X11Probe::error_count()
{
  return errors;
}

int X11Probe::other_error_count()
{
  return other_errors;
}

X11Probe::Display::Display()
  : connection(XOpenDisplay(nullptr))
{
  if(connection == nullptr)
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
}

X11Probe::Display::~Display()
{
  XCloseDisplay(x(connection));
}

std::vector<X11Probe::Client> X11Probe::Display::xembed_clients(unsigned long top)
{
  ::Display* display = x(connection);
  XSync(display, False);
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  std::vector<Client> found;
  // `top` seeds the walk but is not tested itself; only windows below it can be reported.
  std::vector<Window> pending{top};
  while(!pending.empty())
  {
    const Window w = pending.back();
    pending.pop_back();
    for(Window child : children(display, w))
    {
      pending.push_back(child);
      int count = 0;
      Atom* atoms = XListProperties(display, child, &count);
      const bool embedded = atoms != nullptr && std::find(atoms, atoms + count, info) != atoms + count;
      if(atoms != nullptr)
        XFree(atoms);
      XWindowAttributes attributes{};
      // A window that vanished since its properties were read yields 0 here and is left out.
      if(embedded && XGetWindowAttributes(display, child, &attributes) != 0)
        found.push_back({child, attributes.width, attributes.height, attributes.map_state == IsViewable});
    }
  }
  return found;
}

X11Probe::Picture X11Probe::Display::picture(const Client& client)
{
  ::Display* display = x(connection);
  XSync(display, False);
  // The requested rectangle must lie inside a viewable window, otherwise the server answers
  // BadMatch and the result is null.
  XImage* image = XGetImage(display, client.id, 0, 0, static_cast<unsigned>(client.width),
                            static_cast<unsigned>(client.height), AllPlanes, ZPixmap);
  if(image == nullptr)
    throw std::runtime_error("XGetImage of the editor's window failed");
  Picture p;
  std::unordered_set<unsigned long> colours;
  for(int row = 0; row < client.height; ++row)
  {
    for(int column = 0; column < client.width; ++column)
    {
      // Only the low 24 bits count, so 0xff000000 is black.
      const unsigned long pixel = XGetPixel(image, column, row) & 0xffffff;
      ++p.pixels;
      p.non_black += pixel != 0 ? 1 : 0;
      colours.insert(pixel);
    }
  }
  XDestroyImage(image);
  p.colours = static_cast<int>(colours.size());
  return p;
}

bool X11Probe::Display::exists(unsigned long window)
{
  ::Display* display = x(connection);
  XSync(display, False);
  // Saved after the sync, so errors from this connection's earlier requests stay counted.
  const int before = errors, other_before = other_errors;
  XWindowAttributes attributes{};
  const bool answered = XGetWindowAttributes(display, window, &attributes) != 0;
  XSync(display, False);
  errors = before;  // the BadWindow of a window that is gone is the answer, not a fault
  other_errors = other_before;
  return answered;
}
