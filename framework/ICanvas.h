// The pixels the editor draws into: 32-bit premultiplied RGBA.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/IGraphicsTypes.h"

/// A width x height image of 32-bit pixels 0xAARRGGBB with the colour premultiplied by alpha, rows top
/// down without padding. In memory on a little-endian machine a pixel reads B, G, R, A: the layout of
/// cairo's ARGB32, of a 24-bit TrueColor X image and of a Windows DIB, so every platform blits it as is.
class ICanvas
{
public:
  ICanvas() = default;
  ICanvas(int width, int height, uint32_t fill = 0) { resize(width, height, fill); }

  void resize(int width, int height, uint32_t fill = 0);
  /// Gives the memory back.
  void clear();

  int width() const { return w; }
  int height() const { return h; }
  IRECT bounds() const { return {0, 0, w, h}; }
  bool empty() const { return w <= 0 || h <= 0; }
  uint32_t* data() { return pixels.data(); }
  const uint32_t* data() const { return pixels.data(); }
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w); }
  const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w); }
  uint32_t pixel(int x, int y) const { return row(y)[x]; }

  /// Fills `rect` (within `clip`) with a premultiplied pixel, replacing what was there.
  void fill(const IRECT& rect, uint32_t pixel, const IRECT& clip);
  /// Composites `source` rows [source_top, source_top + height) at (x, y), source over destination,
  /// with the source's alpha scaled by `opacity` (255: as it is), only inside `clip`.
  void blend(const ICanvas& source, int source_top, int height, int x, int y, const IRECT& clip,
             uint8_t opacity = 255);
  /// Composites `color` through an 8-bit coverage mask (a glyph run) at (x, y), inside `clip`.
  void blend_mask(const uint8_t* coverage, int mask_width, int mask_height, int x, int y, IColor color,
                  const IRECT& clip, uint8_t opacity = 255);
  /// A rectangle outline `thickness` pixels wide inside `rect`.
  void frame(const IRECT& rect, uint32_t pixel, int thickness, const IRECT& clip);

private:
  int w = 0;
  int h = 0;
  std::vector<uint32_t> pixels;
};
