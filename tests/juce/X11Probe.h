// A look at the X server from outside JUCE: which windows the plug-in put where, and what they show.
// Kept apart from the JUCE code so that Xlib's macros and JUCE's names never meet.
#pragma once

#include <string>
#include <vector>

namespace X11Probe
{
  /// Installs a process-wide X error handler that counts errors instead of exiting. Under a bare X server
  /// (no window manager) JUCE's own windows raise BadAtom errors, and JUCE installs no handler outside a
  /// JUCE application.
  void install_error_handler();
  int error_count();
  /// Errors other than BadAtom: none is expected, from JUCE's connection or the plug-in's.
  int other_error_count();

  struct Client
  {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
  };

  struct Picture
  {
    long pixels = 0;
    long non_black = 0;  // pixels that are not pure black
    int colours = 0;     // distinct colours
  };

  /// A connection of its own to $DISPLAY.
  class Display
  {
  public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// The windows below `top` that carry _XEMBED_INFO: the embedded clients.
    std::vector<Client> xembed_clients(unsigned long top);
    /// The pixels of a viewable window, summarized.
    Picture picture(const Client& client);
    bool exists(unsigned long window);

  private:
    void* connection = nullptr;
  };
}
