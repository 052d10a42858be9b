#include "plugin/DravelinEditor.h"

#include "framework/IControls.h"
#include "framework/IGraphics.h"
#include "framework/IPlugBase.h"
#include "plugin/IKnobMultiControlText.h"

using namespace DravelinParams;

namespace DravelinEditor
{
  namespace
  {
    constexpr Kind text = Kind::text_knob;
    constexpr Kind knob = Kind::knob;

    // A section's nine controls, left to right in the knob columns every 103 pixels from x 233; section 1
    // on the row at y 40, section 2 at y 160. A text knob is its frame and, below, the value text.
    struct SectionControl
    {
      Kind kind;
      Bitmap bitmap;
      const char* unit;
    };
    constexpr SectionControl section_controls[section_size] = {
      {text, uni_small, "ms"}, {text, uni_small, "ms"}, {text, uni_small, "ms"},
      {text, uni_small, "dB"}, {text, uni_small, ""},   {knob, uni_small, ""},
      {knob, bi_small, ""},    {knob, uni_small, ""},   {text, uni_small, "dB"},
    };
    constexpr int first_column = 233;
    constexpr int column_step = 103;
    constexpr int section_row[n_sections] = {40, 160};
    constexpr int knob_size = 78;
    constexpr int text_knob_height = 99;

    // The global parameters' controls at their corners: a two-state parameter gets a switch, the others
    // a plain knob of `knob_bitmap`. Switch columns at x 40 and 143, rows at y 82 and 202; the side-chain
    // switch at x 1173 on the top row's switch line; the dry/wet knob after the knob columns, bottom row.
    struct GlobalControl
    {
      Index param;
      int x, y;
      Bitmap knob_bitmap = uni_small;
    };
    constexpr GlobalControl global_controls[] = {
      {dry_wet_mix, 1160, 160, bi_small},
      {middle_side, 40, 82},
      {link_channels, 40, 202},
      {enable_ch1, 143, 82},
      {enable_ch2, 143, 202},
      {sidechain, 1173, 82},
    };

    constexpr std::array<ControlLayout, count> make_layout()
    {
      std::array<ControlLayout, count> table{};
      size_t n = 0;
      for(int section = 0; section < n_sections; ++section)
      {
        for(int setting = 0; setting < section_size; ++setting)
        {
          const SectionControl& c = section_controls[setting];
          const int x = first_column + column_step * setting;
          const int y = section_row[section];
          const IRECT rect = c.kind == text ? IRECT{x, y, x + knob_size, y + text_knob_height} : IRECT{x, y};
          table[n++] = {c.kind, rect, section_first[section] + setting, c.bitmap, c.unit};
        }
      }
      for(const GlobalControl& c : global_controls)
      {
        const bool toggle = params[static_cast<size_t>(c.param)].kind == DravelinParams::Kind::toggle;
        table[n++] = toggle ? ControlLayout{Kind::toggle, {c.x, c.y}, c.param, switch2_small, ""}
                            : ControlLayout{knob, {c.x, c.y}, c.param, c.knob_bitmap, ""};
      }
      return table;
    }

    /// One control per parameter, each with a bitmap of the table.
    constexpr bool one_control_per_parameter(const std::array<ControlLayout, count>& table)
    {
      for(const ControlLayout& entry : table)
        static_cast<void>(bitmap_index(static_cast<Bitmap>(entry.bitmap)));
      for(int index = 0; index < count; ++index)
      {
        int controls = 0;
        for(const ControlLayout& entry : table)
          controls += entry.param == index ? 1 : 0;
        if(controls != 1)
          return false;
      }
      return true;
    }
    static_assert(one_control_per_parameter(make_layout()));
  }

  const std::array<ControlLayout, count> layout = make_layout();

  std::unique_ptr<IGraphics> build(IPlugBase& plug, void* module_handle)
  {
    auto built = std::make_unique<IGraphics>(plug, width, height, fps, module_handle);
    IGraphics& graphics = *built;
    IBitmap loaded[std::size(bitmaps)];
    for(size_t i = 0; i < std::size(bitmaps); ++i)
    {
      if(bitmaps[i].id == background)
        graphics.attach_background(bitmaps[i].id, bitmaps[i].file);
      else
        loaded[i] = graphics.load_bitmap(bitmaps[i].id, bitmaps[i].file, bitmaps[i].frames);
    }
    const auto bitmap = [&loaded](int id) -> const IBitmap& { return loaded[bitmap_index(static_cast<Bitmap>(id))]; };

    const IText value_text;  // "Verdana" 10, bold, opaque white
    for(const ControlLayout& entry : layout)
    {
      std::unique_ptr<IControl> control;
      const IRECT& r = entry.rect;
      switch(entry.kind)
      {
      case Kind::text_knob:
        control = std::make_unique<IKnobMultiControlText>(&plug, r, entry.param, bitmap(entry.bitmap), value_text,
                                                          entry.unit);
        break;
      case Kind::knob:
        control = std::make_unique<IKnobMultiControl>(&plug, r.L, r.T, entry.param, bitmap(entry.bitmap), 4.0);
        break;
      case Kind::toggle:
        control = std::make_unique<ISwitchControl>(&plug, r.L, r.T, entry.param, bitmap(entry.bitmap));
        break;
      }
      graphics.attach_control(std::move(control));
    }
    return built;
  }
}
