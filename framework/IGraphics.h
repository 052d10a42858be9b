// The editor: a fixed-size canvas of controls, drawn when something changed, edited with the mouse.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/IBitmap.h"
#include "framework/ICanvas.h"
#include "framework/IControl.h"
#include "framework/ITextRasterizer.h"

class IParam;
class IPlugBase;

/// The editor of a plug-in, without any window: controls in attach order (the background first), a
/// back buffer they are drawn into, dirty tracking, mouse routing and the typed-value text field.
/// A platform window calls it on its own thread: the mouse and keys as they come, and every
/// timer_interval_ms() draw_dirty(), which reads the parameters' values and redraws what changed; it
/// then shows the rectangles answered. Nothing here runs on the audio thread.
class IGraphics
{
public:
  IGraphics(IPlugBase& plug, int width, int height, int fps, void* module_handle = nullptr);
  ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  int width() const { return w; }
  int height() const { return h; }
  int fps() const { return frames_per_second; }
  /// The redraw period: 1000 / fps milliseconds (40 at 25 frames a second).
  int timer_interval_ms() const { return 1000 / frames_per_second; }

  // Building.
  /// The bitmap of resource `id` with `frames` frames stacked vertically. Pixels are decoded on first
  /// use and shared by every editor of the process; a bitmap already loaded by id comes from that
  /// cache. A resource that is missing or no PNG gives a 0 x 0 bitmap, which draws nothing.
  IBitmap load_bitmap(int id, const char* name, int frames = 1);
  /// Places the bitmap as the background: a control bound to no parameter, before every other.
  void attach_background(int id, const char* name);
  /// Takes the control; answers it.
  IControl* attach_control(std::unique_ptr<IControl> control);
  int n_controls() const { return static_cast<int>(controls.size()); }
  IControl* get_control(int index) { return controls[static_cast<size_t>(index)].get(); }

  // The window's life.
  /// A window shows the editor: everything is drawn at the next draw_dirty().
  void open();
  /// The window goes: an edit in progress ends, the text field closes, the back buffer, the text masks
  /// and the fonts are freed.
  void close();
  bool is_open() const { return window_open; }

  // Drawing.
  /// Sets every control not under the mouse from its parameter's normalized value, and grays out those
  /// the plug-in says have no effect.
  void sync_from_params();
  /// Syncs, then redraws every changed control; answers the rectangles it redrew (none when nothing
  /// changed), valid until the next call.
  const std::vector<IRECT>& draw_dirty();
  /// Syncs and redraws the whole editor.
  const ICanvas& draw_all();
  const ICanvas& canvas() const { return back_buffer; }

  // Drawing operations for the controls, inside `clip`, dimmed while the control drawn is grayed.
  void draw_bitmap(const IBitmap& bitmap, int frame, int x, int y, const IRECT& clip);
  /// One line of text centred in `rect`.
  void draw_text(const IText& style, std::string_view text, const IRECT& rect, const IRECT& clip);

  // Input, in editor pixels.
  void on_mouse_down(int x, int y);
  void on_mouse_drag(int x, int y);
  void on_mouse_up(int x, int y);
  /// A key for the text field; false when no field is open. `text` is the UTF-8 of a character key.
  bool on_key(IKey key, std::string_view text = {});

  // Edits the controls make; the editor never edits anything else.
  void begin_edit(IControl& control);
  void perform_edit(IControl& control);
  void end_edit();

  /// Opens the text field over `rect`, pre-filled with the display value of `control`'s parameter,
  /// all selected. Enter applies a value in the parameter's unit (optionally followed by `unit`) that
  /// lies within its range as one edit; any other text is refused and the field stays open, marked.
  void prompt_user_input(IControl& control, const IRECT& rect, const std::string& unit);
  bool has_text_entry() const { return entry.control != nullptr; }
  bool is_text_entry_refused() const { return entry.refused; }
  const std::string& text_entry() const { return entry.text; }

  /// The plain value typed in `text` for `param`: a number, optionally followed by `unit`
  /// (ignoring case and spaces), within the parameter's range; false otherwise.
  static bool parse_typed_value(const IParam& param, std::string_view text, std::string_view unit, double& plain);
  /// The number `text` holds, optionally followed by `unit` (ignoring case and spaces): decimal only,
  /// in any locale, finite; false otherwise. Every typed value, the editor's or a tool's, is read so.
  static bool parse_typed_number(std::string_view text, std::string_view unit, double& value);

private:
  struct TextEntry
  {
    IControl* control = nullptr;
    IRECT rect;
    std::string unit;
    std::string text;
    bool all_selected = false;
    bool refused = false;
  };

  IControl* control_at(int x, int y);
  /// Grays `control` out or not as the plug-in says of its parameter now; answers whether it is grayed.
  bool sync_gray(IControl& control);
  void draw_rect(const IRECT& area);
  void draw_text_entry(const IRECT& clip);
  void close_text_entry();
  void apply_text_entry();
  void ensure_canvas();
  const ITextMask& text_mask(const IText& style, std::string_view text);

  IPlugBase& plug;
  int w;
  int h;
  int frames_per_second;
  void* module_handle;
  std::vector<std::unique_ptr<IControl>> controls;
  std::vector<std::shared_ptr<const IBitmapPixels>> bitmaps;  // keeps the cache's entries alive
  ICanvas back_buffer;
  bool window_open = false;
  bool everything_dirty = true;
  bool entry_dirty = false;
  std::vector<IRECT> redrawn;

  IControl* captured = nullptr;
  int mouse_x = 0;
  int mouse_y = 0;
  int gesture_param = -1;
  TextEntry entry;
  uint8_t opacity = 255;

  std::unique_ptr<ITextRasterizer> rasterizer;
  bool rasterizer_made = false;
  std::unordered_map<std::string, ITextMask> masks;
};
