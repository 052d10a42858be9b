// The platform's text drawing, seen from the editor layer: a line of text becomes a coverage mask.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/IGraphicsTypes.h"

/// One line of text as 8-bit coverage (0 transparent, 255 covered), with its baseline.
struct ITextMask
{
  int width = 0;
  int height = 0;
  int baseline = 0;  // rows from the top to the baseline
  std::vector<uint8_t> coverage;  // width * height, rows top down
};

/// Turns text into coverage: fontconfig + FreeType on Linux, GDI on Windows.
class ITextRasterizer
{
public:
  virtual ~ITextRasterizer() = default;
  /// Rasterizes one line of UTF-8 text in the style's font, size and weight (its colour is not used).
  /// The mask's height is the font's line height, the same for every text of the style.
  virtual ITextMask rasterize(const IText& style, std::string_view utf8) = 0;
};
