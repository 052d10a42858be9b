/*
 * Draws in software on premultiplied pixels: solid fills, outlines, image blends and tinted
 * coverage masks. Drawing first cuts the rectangle to the clip and the canvas bounds and then
 * walks raw row pointers, which have no range check of their own. Blends scale the source by
 * opacity or coverage before over() combines it, so colour and alpha shrink together and the pixel
 * stays premultiplied.
 */
#include "framework/ICanvas.h"

#include <algorithm>
#include <cstring>

namespace
{
  /// a * b / 255, rounded, for 8-bit a and b.
  inline uint32_t mul255(uint32_t a, uint32_t b)
  {
    // For 200 * 100, t is 20128 and (20128 + 78) >> 8 is 78, from 78.4, without a division.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
  }

  /// Every 8-bit channel of `pixel` times `factor` / 255, rounded as mul255 does: two channels at a
  /// time in 16-bit lanes (255 * 255 + 255 + 128 stays below 65536, so no lane carries into the next).
  inline uint32_t scaled(uint32_t pixel, uint32_t factor)
  {
    uint32_t rb = (pixel & 0x00FF00FFu) * factor + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * factor + 0x00800080u;
    // No shift here: the results sit in the upper byte of each lane, already where alpha and green
    // belong.
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
  }

  /// Source over destination for premultiplied pixels. No channel of a premultiplied source exceeds its
  /// alpha, so the sum stays within 8 bits.
  inline uint32_t over(uint32_t source, uint32_t destination)
  {
    const uint32_t alpha = source >> 24;
    if(alpha == 255)
      return source;
    if(alpha == 0)
      return destination;
    // Half red 0x80800000 over opaque blue 0xFF0000FF: the blue is scaled by 127 / 255 to
    // 0x7F00007F, and the sum is 0xFF80007F.
    return source + scaled(destination, 255 - alpha);
  }
}

void ICanvas::resize(int width, int height, uint32_t fill_pixel)
{
  w = std::max(0, width);
  h = std::max(0, height);
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill_pixel);
}

void ICanvas::clear()
{
  w = 0;
  h = 0;
  // Swapping with an empty vector lets go of the storage, which the vector's own clear() would
  // keep as capacity.
  std::vector<uint32_t>().swap(pixels);
}

void ICanvas::fill(const IRECT& rect, uint32_t pixel, const IRECT& clip)
{
  const IRECT area = rect.intersection(clip).intersection(bounds());
  if(area.empty())
    return;
  for(int y = area.T; y < area.B; ++y)
    std::fill(row(y) + area.L, row(y) + area.R, pixel);
}

void ICanvas::blend(const ICanvas& source, int source_top, int height, int x, int y, const IRECT& clip,
                    uint8_t opacity)
{
  if(source.empty() || opacity == 0)
    return;
  // These two lines keep the rows read below within the source image.
  source_top = std::clamp(source_top, 0, source.height());
  height = std::min(height, source.height() - source_top);
  const IRECT area = IRECT{x, y, x + source.width(), y + height}.intersection(clip).intersection(bounds());
  if(area.empty())
    return;
  const int span = area.W();
  for(int row_y = area.T; row_y < area.B; ++row_y)
  {
    // A part cut off at the left or top is skipped in the source too: with x = -5 and area.L = 0,
    // reading starts 5 pixels in.
    const uint32_t* from = source.row(source_top + row_y - y) + (area.L - x);
    uint32_t* to = row(row_y) + area.L;
    if(opacity == 255)
    {
      for(int i = 0; i < span; ++i)
        to[i] = over(from[i], to[i]);
    }
    else
    {
      for(int i = 0; i < span; ++i)
        to[i] = over(scaled(from[i], opacity), to[i]);
    }
  }
}

void ICanvas::blend_mask(const uint8_t* coverage, int mask_width, int mask_height, int x, int y, IColor color,
                         const IRECT& clip, uint8_t opacity)
{
  if(coverage == nullptr)
    return;
  const IRECT area = IRECT{x, y, x + mask_width, y + mask_height}.intersection(clip).intersection(bounds());
  if(area.empty())
    return;
  const uint32_t solid = color.premultiplied();
  const uint32_t strength = mul255(opacity, 255);
  for(int row_y = area.T; row_y < area.B; ++row_y)
  {
    // Mask rows follow each other every mask_width bytes, without padding.
    const uint8_t* from = coverage + static_cast<size_t>(row_y - y) * static_cast<size_t>(mask_width) + (area.L - x);
    uint32_t* to = row(row_y) + area.L;
    for(int i = 0; i < area.W(); ++i)
    {
      if(from[i] != 0)
        to[i] = over(scaled(solid, mul255(from[i], strength)), to[i]);
    }
  }
}

void ICanvas::frame(const IRECT& rect, uint32_t pixel, int thickness, const IRECT& clip)
{
  const int t = std::max(1, thickness);
  fill({rect.L, rect.T, rect.R, rect.T + t}, pixel, clip);
  fill({rect.L, rect.B - t, rect.R, rect.B}, pixel, clip);
  fill({rect.L, rect.T + t, rect.L + t, rect.B - t}, pixel, clip);
  fill({rect.R - t, rect.T + t, rect.R, rect.B - t}, pixel, clip);
}
