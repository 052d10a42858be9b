/*
 * Runs the editor: keeps the controls in drawing order, repaints what changed into a back buffer,
 * routes mouse and keys, and passes edits to the plug-in as begin, edit and end. A frame first
 * takes parameter values and gray states over into the controls, then merges the dirty rectangles
 * and draws each from the bottom control up. A press captures one control for the drags and the
 * release, unless it falls in the open text field, which takes the keys. Capture, gesture and
 * field are state that close() winds up. Bitmaps are shared between editors through a locked
 * cache.
 */
#include "framework/IGraphics.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "framework/IControls.h"
#include "framework/IGraphicsPlatform.h"
#include "framework/IPNG.h"
#include "framework/IPlugBase.h"

namespace
{
  // Grayed controls are drawn at this opacity over the background.
  constexpr uint8_t grayed_opacity = 80;
  constexpr size_t max_cached_masks = 256;
  // Counted in bytes of UTF-8, not in characters.
  constexpr size_t max_entry_length = 31;

  constexpr uint32_t entry_fill = 0xFF1E2024;
  constexpr uint32_t entry_border = 0xFFC8CCD2;
  constexpr uint32_t entry_refused_border = 0xFFE0302A;
  constexpr uint32_t entry_selection = 0xFF3A6EA5;
  constexpr IColor entry_text_color{255, 255, 255, 255};

  /// The process's decoded bitmaps, by module and id, shared while some editor holds them.
  struct BitmapCache
  {
    std::mutex lock;
    // Weak, so the cache keeps no pixels alive; an expired entry stays in the map until the next
    // load of that bitmap fills it again.
    std::map<std::pair<void*, int>, std::weak_ptr<const IBitmapPixels>> entries;
  };

  BitmapCache& bitmap_cache()
  {
    static BitmapCache cache;
    return cache;
  }

  std::string_view trimmed(std::string_view text)
  {
    while(!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
      text.remove_prefix(1);
    while(!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
      text.remove_suffix(1);
    return text;
  }

  bool equal_ignoring_case(std::string_view a, std::string_view b)
  {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // The casts matter: tolower is undefined for a negative char, which a UTF-8 byte can
             // be.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
}

IGraphics::IGraphics(IPlugBase& plug, int width, int height, int fps, void* module_handle)
  : plug(plug)
  , w(std::max(1, width))
  , h(std::max(1, height))
  , frames_per_second(std::clamp(fps, 1, 1000))
  , module_handle(module_handle)
{
}

IGraphics::~IGraphics() = default;

IBitmap IGraphics::load_bitmap(int id, const char* name, int frames)
{
  IBitmap bitmap;
  bitmap.id = id;
  bitmap.N = std::max(1, frames);
  const std::span<const uint8_t> bytes = IGraphicsPlatform::find_resource(module_handle, id, name);
  // Without a readable size the bitmap goes back without pixels, and draw_bitmap then draws
  // nothing for it.
  if(!IPNG::read_size(bytes, bitmap.W, bitmap.H))
    return bitmap;

  BitmapCache& cache = bitmap_cache();
  const std::lock_guard<std::mutex> guard(cache.lock);
  // The lock is held from this lookup until the entry is stored, so two editors loading the same
  // bitmap at once end up with one set of pixels.
  std::weak_ptr<const IBitmapPixels>& entry = cache.entries[{module_handle, id}];
  bitmap.pixels = entry.lock();
  if(bitmap.pixels == nullptr)
  {
    bitmap.pixels = std::make_shared<const IBitmapPixels>(bytes);
    entry = bitmap.pixels;
  }
  // The editor keeps its own reference, once per image, so the pixels stay shared even when no
  // control holds the bitmap.
  if(std::find(bitmaps.begin(), bitmaps.end(), bitmap.pixels) == bitmaps.end())
    bitmaps.push_back(bitmap.pixels);
  return bitmap;
}

void IGraphics::attach_background(int id, const char* name)
{
  const IBitmap background = load_bitmap(id, name, 1);
  auto control = std::make_unique<IBitmapControl>(&plug, 0, 0, -1, background);
  control->set_graphics(this);
  // Put first to be drawn under all the others; its parameter index of -1 keeps control_at from
  // finding it.
  controls.insert(controls.begin(), std::move(control));
  everything_dirty = true;
}

IControl* IGraphics::attach_control(std::unique_ptr<IControl> control)
{
  control->set_graphics(this);
  if(const IParam* param = plug.get_param(control->get_param_index()))
    control->set_value_from_plug(param->get_normalized());
  controls.push_back(std::move(control));
  everything_dirty = true;
  return controls.back().get();
}

void IGraphics::open()
{
  window_open = true;
  everything_dirty = true;
}

void IGraphics::close()
{
  // Ended before the rest is torn down, so that the plug-in gets the end of a gesture cut short by
  // closing.
  if(gesture_param >= 0)
    end_edit();
  captured = nullptr;
  close_text_entry();
  window_open = false;
  back_buffer.clear();
  masks.clear();
  // The fonts go too: on Windows they are GDI objects, of which a process has a limited number.
  rasterizer.reset();
  // The flag and not the pointer tells text_mask whether to make a rasterizer, so a failed
  // creation is not tried again for every text until the editor is reopened.
  rasterizer_made = false;
  everything_dirty = true;
}

void IGraphics::sync_from_params()
{
  for(const std::unique_ptr<IControl>& control : controls)
  {
    // The control under the mouse keeps the value being dragged, whatever the parameter says
    // meanwhile.
    if(control.get() == captured)
      continue;
    if(const IParam* param = plug.get_param(control->get_param_index()))
    {
      const double normalized = param->get_normalized();
      if(normalized != control->get_value())
        control->set_value_from_plug(normalized);
    }
    sync_gray(*control);
  }
}

bool IGraphics::sync_gray(IControl& control)
{
  // With no answer from the plug-in the control keeps the gray state it was last given.
  if(const std::optional<bool> grayed = plug.is_param_grayed(control.get_param_index()))
    control.gray_out(*grayed);
  return control.is_grayed();
}

void IGraphics::ensure_canvas()
{
  if(back_buffer.width() != w || back_buffer.height() != h)
  {
    back_buffer.resize(w, h, 0xFF000000);
    everything_dirty = true;
  }
}

const std::vector<IRECT>& IGraphics::draw_dirty()
{
  // Comes before the dirty rectangles are gathered, since new values and gray states can add to
  // them.
  sync_from_params();
  ensure_canvas();
  redrawn.clear();
  const IRECT whole{0, 0, w, h};
  if(everything_dirty)
    redrawn.push_back(whole);
  else
  {
    for(const std::unique_ptr<IControl>& control : controls)
    {
      if(control->is_dirty())
        redrawn.push_back(control->get_rect().intersection(whole));
    }
    if(entry_dirty)
      redrawn.push_back(entry.rect.intersection(whole));
    // Overlapping rectangles are drawn once, as their union.
    for(size_t i = 0; i < redrawn.size(); ++i)
    {
      // After a union the scan starts again behind i, because the grown rectangle may reach one
      // already passed. With spans 0-10, 20-30 and 8-22, the first misses the second, joins the
      // third into 0-22, and only then meets the second to make 0-30.
      for(size_t j = i + 1; j < redrawn.size();)
      {
        if(redrawn[i].intersects(redrawn[j]))
        {
          redrawn[i] = redrawn[i].united(redrawn[j]);
          redrawn.erase(redrawn.begin() + static_cast<std::ptrdiff_t>(j));
          j = i + 1;
        }
        else
          ++j;
      }
    }
    redrawn.erase(std::remove_if(redrawn.begin(), redrawn.end(), [](const IRECT& r) { return r.empty(); }),
                  redrawn.end());
  }
  for(const IRECT& area : redrawn)
    draw_rect(area);
  for(const std::unique_ptr<IControl>& control : controls)
    control->mark_drawn();
  everything_dirty = false;
  entry_dirty = false;
  return redrawn;
}

const ICanvas& IGraphics::draw_all()
{
  everything_dirty = true;
  draw_dirty();
  return back_buffer;
}

void IGraphics::draw_rect(const IRECT& area)
{
  // Starts from opaque black, so that translucent pixels do not build up over those of the
  // previous frame.
  back_buffer.fill(area, 0xFF000000, area);
  for(const std::unique_ptr<IControl>& control : controls)
  {
    const IRECT clip = control->get_rect().intersection(area);
    if(clip.empty())
      continue;
    // The drawing operations a control calls read this member, so controls need not know how
    // graying looks.
    opacity = control->is_grayed() ? grayed_opacity : 255;
    control->draw(*this, clip);
  }
  opacity = 255;
  if(entry.control != nullptr && entry.rect.intersects(area))
    draw_text_entry(entry.rect.intersection(area));
}

void IGraphics::draw_bitmap(const IBitmap& bitmap, int frame, int x, int y, const IRECT& clip)
{
  if(bitmap.pixels == nullptr)
    return;
  const ICanvas& pixels = bitmap.pixels->get();
  if(pixels.empty())
    return;
  // Frame tops are rounded one by one, so an uneven height does not add up an error: 100 rows in 3
  // frames start at 0, 33 and 67, each 33 rows high.
  const int top = frame_top(frame, pixels.height(), bitmap.N);
  back_buffer.blend(pixels, top, bitmap.frame_height(), x, y, clip, opacity);
}

const ITextMask& IGraphics::text_mask(const IText& style, std::string_view text)
{
  if(!rasterizer_made)
  {
    rasterizer = IGraphicsPlatform::create_text_rasterizer();
    rasterizer_made = true;
  }
  // The separator keeps font and size apart: font "A1" at size 2 must not share a key with "A" at
  // size 12. The colour is left out because a mask holds coverage only and is coloured when
  // blended.
  std::string key = std::string(style.font != nullptr ? style.font : "") + '\x1f' + std::to_string(style.size)
                  + (style.bold ? "b" : "r") + '\x1f';
  key.append(text);
  auto found = masks.find(key);
  if(found != masks.end())
    return found->second;
  // Drops every mask at once, which ends the references returned earlier: a caller must be done
  // with one mask before asking for another.
  if(masks.size() >= max_cached_masks)
    masks.clear();
  ITextMask mask = rasterizer != nullptr ? rasterizer->rasterize(style, text) : ITextMask{};
  return masks.emplace(std::move(key), std::move(mask)).first->second;
}

void IGraphics::draw_text(const IText& style, std::string_view text, const IRECT& rect, const IRECT& clip)
{
  if(text.empty())
    return;
  const ITextMask& mask = text_mask(style, text);
  if(mask.width <= 0 || mask.height <= 0)
    return;
  // Halves round down, so an odd leftover pixel goes to the right and the bottom.
  const int x = rect.L + (rect.W() - mask.width) / 2;
  const int y = rect.T + (rect.H() - mask.height) / 2;
  back_buffer.blend_mask(mask.coverage.data(), mask.width, mask.height, x, y, style.color, clip, opacity);
}

void IGraphics::draw_text_entry(const IRECT& clip)
{
  const IRECT field = entry.rect;
  back_buffer.fill(field, entry_fill, clip);
  back_buffer.frame(field, entry.refused ? entry_refused_border : entry_border, entry.refused ? 2 : 1, clip);
  IText style;
  style.color = entry_text_color;
  const ITextMask* mask = entry.text.empty() ? nullptr : &text_mask(style, entry.text);
  const int text_width = mask != nullptr ? mask->width : 0;
  const int text_height = mask != nullptr ? mask->height : style.size + 2;
  const int x = field.L + (field.W() - text_width) / 2;
  const int y = field.T + (field.H() - text_height) / 2;
  // Two pixels are kept free on each side, the width of the refused border, so long text cannot
  // paint over the frame.
  const IRECT inside = IRECT{field.L + 2, field.T + 2, field.R - 2, field.B - 2}.intersection(clip);
  if(entry.all_selected && text_width > 0)
    back_buffer.fill({x - 1, y, x + text_width + 1, y + text_height}, entry_selection, inside);
  if(mask != nullptr)
    back_buffer.blend_mask(mask->coverage.data(), mask->width, mask->height, x, y, style.color, inside);
  // The caret, one pixel wide, stands one pixel after the text: with x at 110 and a text 40 wide
  // it fills column 151. It is hidden while everything is selected.
  if(!entry.all_selected)
    back_buffer.fill({x + text_width + 1, y, x + text_width + 2, y + text_height}, entry_border, inside);
}

IControl* IGraphics::control_at(int x, int y)
{
  // Backwards through the drawing order, so that of overlapping controls the one on top gets the
  // press.
  for(auto it = controls.rbegin(); it != controls.rend(); ++it)
  {
    IControl& control = **it;
    if(control.get_param_index() >= 0 && control.get_rect().contains(x, y))
      return &control;
  }
  return nullptr;
}

void IGraphics::on_mouse_down(int x, int y)
{
  mouse_x = x;
  mouse_y = y;
  if(entry.control != nullptr)
  {
    if(entry.rect.contains(x, y))
      return;
    // A press elsewhere leaves the field without an edit.
    close_text_entry();
  }
  // A press while a control is still captured finishes that one first, closing its gesture.
  if(captured != nullptr)
    on_mouse_up(x, y);
  IControl* control = control_at(x, y);
  // Asked now, not at the last frame: a switch may have made the control inert since.
  if(control == nullptr || sync_gray(*control) || plug.get_param(control->get_param_index()) == nullptr)
    return;
  // Set only after the checks, so a control that refused the press gets no drag or release either.
  captured = control;
  control->on_mouse_down(x, y);
}

void IGraphics::on_mouse_drag(int x, int y)
{
  // Measured from the last mouse event, the press included: a press at y 100 dragged to 97 gives
  // dy = -3.
  const int dx = x - mouse_x;
  const int dy = y - mouse_y;
  mouse_x = x;
  mouse_y = y;
  if(captured != nullptr && (dx != 0 || dy != 0))
    captured->on_mouse_drag(x, y, dx, dy);
}

void IGraphics::on_mouse_up(int x, int y)
{
  mouse_x = x;
  mouse_y = y;
  IControl* control = captured;
  captured = nullptr;
  // The gesture is ended after this call, so an edit made on release still belongs to it.
  if(control != nullptr)
    control->on_mouse_up(x, y);
  if(gesture_param >= 0)
    end_edit();
}

void IGraphics::begin_edit(IControl& control)
{
  if(gesture_param >= 0)
    end_edit();
  gesture_param = control.get_param_index();
  plug.begin_edit(gesture_param);
}

void IGraphics::perform_edit(IControl& control)
{
  const int index = control.get_param_index();
  // An edit during the control's own gesture joins it; one without, such as a single click, is
  // wrapped in a gesture of its own.
  const bool own_gesture = gesture_param == index;
  if(!own_gesture)
    begin_edit(control);
  plug.edit_param(index, control.get_value());
  if(!own_gesture)
    end_edit();
}

void IGraphics::end_edit()
{
  if(gesture_param < 0)
    return;
  const int index = gesture_param;
  // Cleared before the plug-in is called, so that a call coming back here finds no gesture to end
  // twice.
  gesture_param = -1;
  plug.end_edit(index);
}

void IGraphics::prompt_user_input(IControl& control, const IRECT& rect, const std::string& unit)
{
  const IParam* param = plug.get_param(control.get_param_index());
  if(param == nullptr)
    return;
  if(entry.control != nullptr)
    close_text_entry();
  entry.control = &control;
  entry.rect = rect;
  entry.unit = unit;
  entry.text = param->display_for_host(control.get_value(), true, true);
  // The first character typed replaces the whole value shown.
  entry.all_selected = true;
  entry.refused = false;
  entry_dirty = true;
}

void IGraphics::close_text_entry()
{
  if(entry.control == nullptr)
    return;
  // What the field covered is drawn again.
  entry.control->set_dirty();
  // The null control marks the field as closed, so anything needed from the entry must be taken
  // before this.
  entry = TextEntry{};
  entry_dirty = false;
}

bool IGraphics::on_key(IKey key, std::string_view text)
{
  if(entry.control == nullptr)
    return false;
  // Set before the switch, because closing the field has to be able to clear it again.
  entry_dirty = true;
  switch(key)
  {
  case IKey::enter:
    apply_text_entry();
    break;
  case IKey::escape:
    close_text_entry();
    break;
  case IKey::backspace:
    if(entry.all_selected)
      entry.text.clear();
    else if(!entry.text.empty())
    {
      // One UTF-8 character.
      size_t end = entry.text.size() - 1;
      // Steps back over continuation bytes (10xxxxxx) to the first byte of the character: in "5é",
      // bytes 35 C3 A9, end goes from 2 to 1 and "5" remains.
      while(end > 0 && (static_cast<unsigned char>(entry.text[end]) & 0xC0) == 0x80)
        --end;
      entry.text.resize(end);
    }
    entry.all_selected = false;
    entry.refused = false;
    break;
  case IKey::character:
    // Control characters are swallowed without touching the text, the selection or the refused
    // mark.
    if(text.empty() || static_cast<unsigned char>(text.front()) < 0x20 || text.front() == 0x7F)
      break;
    if(entry.all_selected)
      entry.text.clear();
    entry.all_selected = false;
    entry.refused = false;
    // Input that would pass the limit is dropped whole, so no character is cut in the middle.
    if(entry.text.size() + text.size() <= max_entry_length)
      entry.text.append(text);
    break;
  }
  return true;
}

void IGraphics::apply_text_entry()
{
  IControl& control = *entry.control;
  const IParam* param = plug.get_param(control.get_param_index());
  double plain = 0;
  // A refused entry stays open with its text to be corrected. The gray state is asked again, as it
  // may have changed since the field opened.
  if(param == nullptr || sync_gray(control) || !parse_typed_value(*param, entry.text, entry.unit, plain))
  {
    entry.refused = true;
    entry.all_selected = false;
    return;
  }
  close_text_entry();
  // The control takes the value first because the edit below sends what the control holds.
  control.set_value_from_plug(param->to_normalized(plain));
  begin_edit(control);
  plug.edit_param(control.get_param_index(), control.get_value());
  end_edit();
}

bool IGraphics::parse_typed_value(const IParam& param, std::string_view text, std::string_view unit, double& plain)
{
  double value = 0;
  // Values out of range are refused, not clamped, and both limits are allowed: with a maximum of
  // 10, 10 passes and 10.5 does not.
  if(!parse_typed_number(text, unit, value) || value < param.get_min() || value > param.get_max())
    return false;
  plain = value;
  return true;
}

bool IGraphics::parse_typed_number(std::string_view text, std::string_view unit, double& parsed)
{
  std::string_view number = trimmed(text);
  // Parsed without the process's locale: hosts may set one whose decimal mark is not a point.
  if(!number.empty() && number.front() == '+')
    number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The finite check is needed because from_chars also reads "inf" and "nan".
  if(error != std::errc() || end == number.data() || !std::isfinite(value))
    return false;
  const std::string_view rest = trimmed(std::string_view(end, number.data() + number.size()));
  // The unit may be left out, but nothing else may follow: with the unit "dB", "3.5" and "3.5 db"
  // pass, while "3.5 Hz" and "3,5", which leaves ",5", are refused.
  if(!rest.empty() && (unit.empty() || !equal_ignoring_case(rest, trimmed(unit))))
    return false;
  parsed = value;
  return true;
}
