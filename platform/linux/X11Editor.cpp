/*
 * Hosts the editor in a child window on a private X connection and moves data both ways between
 * that window and the IGraphics object. Queued events go through handle(), which forwards mouse
 * and key input to graphics and answers exposures with show(); the timer path drains the same
 * queue, then shows the areas draw_dirty() returns. Painting copies from the graphics canvas, so
 * the canvas has to be drawn before show() is called. The window field doubles as a liveness flag:
 * a DestroyNotify sets it to 0, after which show() and take_focus() return without touching the
 * server.
 */
#include "platform/linux/X11Editor.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>

#include "framework/IGraphics.h"

namespace
{
  // XEmbed: the version we speak, the "mapped" flag, and the messages we use.
  constexpr long xembed_version = 0;
  // Bit 0 of the flags word in _XEMBED_INFO, which asks the embedder to keep the window mapped.
  constexpr long xembed_mapped = 1;
  constexpr long xembed_embedded_notify = 0;
  constexpr long xembed_request_focus = 3;
}

// On failure the constructor returns early with window still 0, so is_open() reports false. The
// destructor tests each resource separately and can therefore clean up after either early return.
X11Editor::X11Editor(IGraphics& graphics, unsigned long parent_window)
  : graphics(graphics), display(XOpenDisplay(nullptr)), parent(parent_window)
{
  if(display == nullptr)
    return;
  XSetWindowAttributes attributes{};
  // Button1MotionMask delivers motion only while the left button is held, which is why handle()
  // can treat a MotionNotify as a drag. StructureNotifyMask brings the DestroyNotify that clears
  // window.
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask
                        | StructureNotifyMask;
  // With no background the server leaves exposed areas alone instead of clearing them first, which
  // avoids a flash before show() paints.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(graphics.width()),
                         static_cast<unsigned>(graphics.height()), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
  if(window == 0)
    return;
  // Depth and visual were taken from the parent, so they are read back here. show() needs them to
  // decide whether the canvas pixels fit, and show_once() to create a matching pixmap.
  XWindowAttributes created{};
  XGetWindowAttributes(display, window, &created);
  visual = created.visual;
  depth = created.depth;
  gc = XCreateGC(display, window, 0, nullptr);

  xembed = XInternAtom(display, "_XEMBED", False);
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits; an
  // int32_t array would be misread there.
  const long info_data[2] = {xembed_version, xembed_mapped};
  XChangeProperty(display, window, info, info, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info_data), 2);
  XMapWindow(display, window);
  graphics.open();
  // Lets the destructor call close() only when open() was reached.
  graphics_open = true;
  XFlush(display);
}

X11Editor::~X11Editor()
{
  if(display == nullptr)
    return;
  if(graphics_open)
    graphics.close();
  // A host that destroyed its window first took ours with it: destroying it again would be an X
  // error, which Xlib's default handler turns into the end of the host.
  XSync(display, False);
  // The XSync above has brought in every event the server had sent, so a DestroyNotify for this
  // window is in the queue by now if there is one. The other events are discarded.
  while(window != 0 && XPending(display) > 0)
  {
    XEvent event;
    XNextEvent(display, &event);
    if(event.type == DestroyNotify && event.xdestroywindow.window == window)
      window = 0;
  }
  if(picture != 0)
    XFreePixmap(display, picture);
  if(gc != nullptr)
    XFreeGC(display, gc);
  if(window != 0)
    XDestroyWindow(display, window);
  // Comes last, since the pixmap, the GC and the window are all released through this connection.
  XCloseDisplay(display);
}

void X11Editor::on_events()
{
  XEvent event;
  // The window may have gone with the host's: then nothing queued before may draw into it.
  if(window != 0 && XCheckTypedWindowEvent(display, window, DestroyNotify, &event))
    window = 0;
  // XPending is tested first because XNextEvent blocks on an empty queue, and that would stall the
  // host's UI thread.
  while(XPending(display) > 0)
  {
    XNextEvent(display, &event);
    handle(event);
  }
}

void X11Editor::on_timer()
{
  // Events Xlib read while writing are already queued: the descriptor will not show them.
  on_events();
  const std::vector<IRECT>& redrawn = graphics.draw_dirty();
  for(const IRECT& area : redrawn)
    show(area);
  // XPutImage requests sit in Xlib's output buffer; without the flush they could wait there until
  // a later call sends them.
  if(!redrawn.empty())
    XFlush(display);
}

void X11Editor::handle(const XEvent& event)
{
  switch(event.type)
  {
  case Expose:
    // An exposure can arrive before anything was drawn; the canvas then gets its first full
    // drawing here.
    if(graphics.canvas().empty())
      graphics.draw_all();
    // Converts position and size to edges: x 10, y 20, width 30, height 40 becomes {10, 20, 40,
    // 60}.
    show({event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
          event.xexpose.y + event.xexpose.height});
    break;
  case ButtonPress:
    if(event.xbutton.button == Button1)
    {
      // A click may open or close a text field. Focus moves only when that state changes, so
      // ordinary clicks leave the keyboard with the host.
      const bool had_field = graphics.has_text_entry();
      graphics.on_mouse_down(event.xbutton.x, event.xbutton.y);
      if(graphics.has_text_entry() != had_field)
        take_focus(graphics.has_text_entry());
    }
    break;
  case MotionNotify:
    graphics.on_mouse_drag(event.xmotion.x, event.xmotion.y);
    break;
  case ButtonRelease:
    if(event.xbutton.button == Button1)
      graphics.on_mouse_up(event.xbutton.x, event.xbutton.y);
    break;
  case KeyPress:
  {
    XKeyEvent key = event.xkey;
    char text[8] = {};
    KeySym symbol = NoSymbol;
    // XLookupString wants a mutable event, hence the copy above. It yields Latin-1 text, and the
    // range test further down passes only printable ASCII: 'A' (0x41) goes through, while Tab
    // (0x09) and an e-acute (0xE9) are dropped.
    const int length = XLookupString(&key, text, sizeof(text) - 1, &symbol, nullptr);
    const bool had_field = graphics.has_text_entry();
    if(symbol == XK_Return || symbol == XK_KP_Enter)
      graphics.on_key(IKey::enter);
    else if(symbol == XK_Escape)
      graphics.on_key(IKey::escape);
    else if(symbol == XK_BackSpace)
      graphics.on_key(IKey::backspace);
    else if(length == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) < 0x7F)
      graphics.on_key(IKey::character, std::string_view(text, 1));
    // Enter, Escape or another key may have ended the entry, so the keyboard goes back to the
    // parent.
    if(had_field && !graphics.has_text_entry())
      take_focus(false);
    break;
  }
  case DestroyNotify:
    if(event.xdestroywindow.window == window)
      window = 0;
    break;
  case ClientMessage:
    // In an XEmbed message l[1] is the message code and, for the embedded notification, l[3] is
    // the embedder's window. take_focus() sends its request there.
    if(event.xclient.message_type == xembed && event.xclient.format == 32
       && event.xclient.data.l[1] == xembed_embedded_notify)
      embedder = static_cast<::Window>(event.xclient.data.l[3]);
    break;
  default:
    break;
  }
}

// Copies one area of the canvas to the same position in the window, or in the pixmap once
// show_once() has made one. The area is clipped to the canvas first, so XPutImage reads no pixel
// outside it.
void X11Editor::show(const IRECT& area)
{
  const ICanvas& canvas = graphics.canvas();
  const IRECT shown = area.intersection(canvas.bounds());
  if(shown.empty() || gc == nullptr || window == 0)
    return;
  // The canvas is 0xAARRGGBB per 32-bit pixel, which is what a 24- or 32-bit TrueColor visual takes.
  if(depth < 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
    return;
  // The XImage only borrows the canvas memory. It lives on the stack and must not go to
  // XDestroyImage, which would free the pixels.
  XImage image{};
  image.width = canvas.width();
  image.height = canvas.height();
  image.format = ZPixmap;
  image.data = const_cast<char*>(reinterpret_cast<const char*>(canvas.data()));
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = depth;
  image.bytes_per_line = canvas.width() * 4;
  image.bits_per_pixel = 32;
  image.red_mask = visual->red_mask;
  image.green_mask = visual->green_mask;
  image.blue_mask = visual->blue_mask;
  if(XInitImage(&image) == 0)
    return;
  const Drawable target = picture != 0 ? picture : window;

  XPutImage(display, target, gc, &image, shown.L, shown.T, shown.L, shown.T, static_cast<unsigned>(shown.W()),
            static_cast<unsigned>(shown.H()));
}

// An embedded window asks its embedder for the focus rather than seizing it; without an embedder
// it sets the input focus directly. Giving the focus back goes directly to the parent in both
// cases.
void X11Editor::take_focus(bool take)
{
  if(window == 0)
    return;
  if(take && embedder != 0)
  {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = embedder;
    request.xclient.message_type = xembed;
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = xembed_request_focus;
    XSendEvent(display, embedder, False, NoEventMask, &request);
    XFlush(display);
    return;
  }
  // Focus only goes to a window that is viewable: anything else is an X error.
  const ::Window target = take ? window : parent;
  XWindowAttributes attributes{};
  if(XGetWindowAttributes(display, target, &attributes) != 0 && attributes.map_state == IsViewable)
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
  XFlush(display);
}

// Needs an open window, so the owner has to check is_open() first.
void X11Editor::show_once()
{
  // Setting picture redirects show() to the pixmap, so this has to come before the show() call
  // below. A background pixmap must have the window's depth.
  picture = XCreatePixmap(display, window, static_cast<unsigned>(graphics.width()),
                          static_cast<unsigned>(graphics.height()), static_cast<unsigned>(depth));
  graphics.draw_all();
  show(graphics.canvas().bounds());
  XSetWindowBackgroundPixmap(display, window, picture);
  // Changing the background repaints nothing by itself; clearing the window makes the server paint
  // it now.
  XClearWindow(display, window);
  XFlush(display);
}
