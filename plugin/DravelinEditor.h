// Dravelin's editor: the bitmaps and the 24 controls, as one table.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>

#include "framework/IGraphicsTypes.h"
#include "plugin/DravelinParams.h"

class IControl;
class IGraphics;
class IPlugBase;

namespace DravelinEditor
{
  constexpr int width = 1261;
  constexpr int height = 280;
  constexpr int fps = 25;

  /// The editor's bitmaps, by their resource id.
  enum Bitmap : int { metal = 101, uni_small = 102, bi_small = 103, switch2_small = 104 };

  /// A bitmap: resources of type PNG in the module, named by their file; frames stacked vertically.
  struct BitmapFile
  {
    Bitmap id;
    const char* file;
    int frames;
  };

  /// Every bitmap the editor loads, the background first. The bitmap generator (tools/bitmaps) draws them,
  /// and the module's resource lists are checked against this table.
  inline constexpr BitmapFile bitmaps[] = {
    {metal, "resources/img/metal.png", 1},
    {uni_small, "resources/img/uni-small.png", 20},
    {bi_small, "resources/img/bi-small.png", 19},
    {switch2_small, "resources/img/switch2-small.png", 2},
  };
  constexpr Bitmap background = metal;

  /// Where bitmap `id` stands in the table.
  constexpr std::size_t bitmap_index(Bitmap id)
  {
    for(std::size_t i = 0; i < std::size(bitmaps); ++i)
    {
      if(bitmaps[i].id == id)
        return i;
    }
    throw "not a bitmap of the editor";
  }
  constexpr const BitmapFile& bitmap_file(Bitmap id) { return bitmaps[bitmap_index(id)]; }

  enum class Kind { text_knob, knob, toggle };

  /// One control: its class, rectangle (text knobs) or top-left corner (the others, whose size is one
  /// frame of the bitmap), parameter, bitmap and the unit its text shows.
  struct ControlLayout
  {
    Kind kind;
    IRECT rect;
    int param;
    int bitmap;
    const char* unit;
  };

  /// The controls in the order they are attached: one per parameter.
  extern const std::array<ControlLayout, DravelinParams::count> layout;

  /// The editor of `plug`: background, bitmaps, value text style and the controls of the layout.
  std::unique_ptr<IGraphics> build(IPlugBase& plug, void* module_handle);
}
