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
    struct BitmapFile
    {
      int id;
      const char* name;
      int frames;
    };

    constexpr BitmapFile bitmap_files[] = {
      {uni_small, "resources/img/uni-small.png", 20},
      {bi_small, "resources/img/bi-small.png", 19},
      {switch2_small, "resources/img/switch2-small.png", 2},
    };

    constexpr Kind text = Kind::text_knob;
    constexpr Kind knob = Kind::knob;
    constexpr Kind toggle = Kind::toggle;
  }

  // Knob columns every 103 pixels from x 233 (the dry/wet knob at 1160), rows at y 40 and 160; switch
  // columns at x 40 and 143, rows at y 82 and 202, the side-chain switch at x 1173.
  const std::array<ControlLayout, 24> layout = {{
    //  kind    rectangle (or corner)        parameter       bitmap      unit
    {text,   {233, 40, 311, 139},    rms_ch1,        uni_small,     "ms"},
    {text,   {336, 40, 414, 139},    attack_ch1,     uni_small,     "ms"},
    {text,   {439, 40, 517, 139},    release_ch1,    uni_small,     "ms"},
    {text,   {542, 40, 620, 139},    threshold_ch1,  uni_small,     "dB"},
    {text,   {645, 40, 723, 139},    ratio_ch1,      uni_small,     ""},
    {knob,   {748, 40},              softness_ch1,   uni_small,     ""},
    {knob,   {851, 40},              color_ch1,      bi_small,      ""},
    {knob,   {954, 40},              quality_ch1,    uni_small,     ""},
    {text,   {1057, 40, 1135, 139},  makeup_ch1,     uni_small,     "dB"},
    {text,   {233, 160, 311, 259},   rms_ch2,        uni_small,     "ms"},
    {text,   {336, 160, 414, 259},   attack_ch2,     uni_small,     "ms"},
    {text,   {439, 160, 517, 259},   release_ch2,    uni_small,     "ms"},
    {text,   {542, 160, 620, 259},   threshold_ch2,  uni_small,     "dB"},
    {text,   {645, 160, 723, 259},   ratio_ch2,      uni_small,     ""},
    {knob,   {748, 160},             softness_ch2,   uni_small,     ""},
    {knob,   {851, 160},             color_ch2,      bi_small,      ""},
    {knob,   {954, 160},             quality_ch2,    uni_small,     ""},
    {text,   {1057, 160, 1135, 259}, makeup_ch2,     uni_small,     "dB"},
    {knob,   {1160, 160},            dry_wet_mix,    bi_small,      ""},
    {toggle, {40, 82},               middle_side,    switch2_small, ""},
    {toggle, {40, 202},              link_channels,  switch2_small, ""},
    {toggle, {143, 82},              enable_ch1,     switch2_small, ""},
    {toggle, {143, 202},             enable_ch2,     switch2_small, ""},
    {toggle, {1173, 82},             sidechain,      switch2_small, ""},
  }};

  Built build(IPlugBase& plug, void* module_handle)
  {
    Built built;
    built.graphics = std::make_unique<IGraphics>(plug, width, height, fps, module_handle);
    IGraphics& graphics = *built.graphics;
    graphics.attach_background(metal, "resources/img/metal.png");
    IBitmap bitmaps[3];
    for(int i = 0; i < 3; ++i)
      bitmaps[i] = graphics.load_bitmap(bitmap_files[i].id, bitmap_files[i].name, bitmap_files[i].frames);
    const auto bitmap = [&bitmaps](int id) -> const IBitmap& { return bitmaps[id - uni_small]; };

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
      IControl* attached = graphics.attach_control(std::move(control));
      if(const SectionPlace place = section_place(entry.param); place.section == 1)
        built.channel2_controls[static_cast<size_t>(place.setting)] = attached;
    }
    return built;
  }
}
