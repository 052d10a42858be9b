// The editor's software rasterizer: source-over compositing of premultiplied pixels, coverage masks,
// fills and frames, each against a plain per-channel reference, and the clipping every operation obeys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/ICanvas.h"

namespace
{
  uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

  /// round(a * b / 255), which never falls on a half.
  uint32_t times(uint32_t a, uint32_t b) { return static_cast<uint32_t>(std::lround(a * b / 255.0)); }

  /// Every channel of `pixel` times factor / 255.
  uint32_t scaled(uint32_t pixel, uint32_t factor)
  {
    uint32_t result = 0;
    for(int shift : {0, 8, 16, 24})
      result |= times(channel(pixel, shift), factor) << shift;
    return result;
  }

  /// Source over destination, premultiplied: s + d * (255 - alpha of s) / 255 per channel.
  uint32_t over(uint32_t source, uint32_t destination)
  {
    return source + scaled(destination, 255 - (source >> 24));
  }

  /// A premultiplied pixel whose colour channels do not exceed its alpha.
  uint32_t premultiplied(uint32_t alpha, uint32_t seed)
  {
    const auto part = [&](int shift) { return alpha == 0 ? 0u : ((seed >> shift) & 0xFF) % (alpha + 1); };
    return alpha << 24 | part(0) << 16 | part(8) << 8 | part(16);
  }

  const IRECT everywhere{-1000, -1000, 1000, 1000};
}

TEST(ICanvas, BlendIsSourceOverForEveryAlphaAndOpacity)
{
  ICanvas source(1, 1);
  ICanvas canvas(1, 1);
  for(uint32_t alpha = 0; alpha < 256; ++alpha)
  {
    for(const uint32_t seed : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x80FF7F01u})
    {
      const uint32_t from = premultiplied(alpha, seed);
      const uint32_t destination = premultiplied(255 - (seed & 0xFF), seed * 2654435761u);
      for(const uint32_t opacity : {255u, 254u, 128u, 77u, 1u})
      {
        source.data()[0] = from;
        canvas.data()[0] = destination;
        canvas.blend(source, 0, 1, 0, 0, everywhere, static_cast<uint8_t>(opacity));
        const uint32_t expected = opacity == 255 ? over(from, destination) : over(scaled(from, opacity), destination);
        ASSERT_EQ(canvas.pixel(0, 0), expected) << std::hex << from << " over " << destination << " at " << opacity;
      }
    }
  }
}

TEST(ICanvas, MaskCompositesTheStraightColourByCoverageAndOpacity)
{
  ICanvas canvas(256, 1);
  std::vector<uint8_t> coverage(256);
  for(int i = 0; i < 256; ++i)
    coverage[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for(const IColor color : {IColor{255, 255, 255, 255}, IColor{128, 200, 10, 90}, IColor{0, 255, 0, 0}})
  {
    for(const uint32_t opacity : {255u, 128u, 3u})
    {
      const uint32_t destination = 0xFF204060u;
      canvas.resize(256, 1, destination);
      canvas.blend_mask(coverage.data(), 256, 1, 0, 0, color, everywhere, static_cast<uint8_t>(opacity));
      const uint32_t solid = color.premultiplied();
      for(uint32_t c = 0; c < 256; ++c)
      {
        const uint32_t expected = c == 0 ? destination : over(scaled(solid, times(c, opacity)), destination);
        ASSERT_EQ(canvas.pixel(static_cast<int>(c), 0), expected) << "coverage " << c << ", opacity " << opacity;
      }
    }
  }
}

TEST(ICanvas, EveryOperationStaysInsideItsClipAndTheCanvas)
{
  constexpr uint32_t background = 0xFF000000u;
  constexpr uint32_t ink = 0xFFFFFFFFu;
  ICanvas source(4, 6, ink);
  const std::vector<uint8_t> coverage(4 * 6, 255);
  const IRECT clip{1, 1, 5, 4};
  // Each draws a rectangle from above and left of the canvas to `right` and row 4, cut by the clip.
  struct Case
  {
    const char* what;
    int right;
    void (*draw)(ICanvas& canvas, const ICanvas& source, const std::vector<uint8_t>& coverage, const IRECT& clip);
  };
  const Case cases[] = {
    {"fill", 4, [](ICanvas& c, const ICanvas&, const std::vector<uint8_t>&, const IRECT& clip) {
       c.fill({-3, -3, 4, 4}, ink, clip);
     }},
    {"blend", 3, [](ICanvas& c, const ICanvas& s, const std::vector<uint8_t>&, const IRECT& clip) {
       c.blend(s, 0, 6, -1, -2, clip);
     }},
    {"mask", 3, [](ICanvas& c, const ICanvas&, const std::vector<uint8_t>& m, const IRECT& clip) {
       c.blend_mask(m.data(), 4, 6, -1, -2, IColor{255, 255, 255, 255}, clip);
     }},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ICanvas canvas(6, 5, background);
    c.draw(canvas, source, coverage, clip);
    for(int y = 0; y < 5; ++y)
    {
      for(int x = 0; x < 6; ++x)
      {
        const bool inside = x >= 1 && x < c.right && y >= 1 && y < 4;
        EXPECT_EQ(canvas.pixel(x, y), inside ? ink : background) << x << ", " << y;
      }
    }
  }
}

TEST(ICanvas, BlendTakesTheSourceBandItIsGiven)
{
  // Rows 2 and 3 of a strip whose row r holds pixel r: a frame of a knob bitmap.
  ICanvas strip(1, 6);
  for(int r = 0; r < 6; ++r)
    strip.data()[r] = 0xFF000000u | static_cast<uint32_t>(r);
  ICanvas canvas(1, 4, 0xFF0000FFu);
  canvas.blend(strip, 2, 2, 0, 1, everywhere);
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(canvas.pixel(0, 1), 0xFF000002u);
  EXPECT_EQ(canvas.pixel(0, 2), 0xFF000003u);
  EXPECT_EQ(canvas.pixel(0, 3), 0xFF0000FFu);
  // A band reaching past the strip's end stops there.
  canvas.blend(strip, 5, 3, 0, 0, everywhere);
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF000005u);
  EXPECT_EQ(canvas.pixel(0, 1), 0xFF000002u);
}

TEST(ICanvas, FrameIsARingOfItsThickness)
{
  for(const int thickness : {0, 1, 2})
  {
    SCOPED_TRACE(thickness);
    ICanvas canvas(8, 7, 0);
    canvas.frame({1, 1, 7, 6}, 0xFFFFFFFFu, thickness, everywhere);
    const int t = thickness < 1 ? 1 : thickness;
    for(int y = 0; y < 7; ++y)
    {
      for(int x = 0; x < 8; ++x)
      {
        const bool in_rect = x >= 1 && x < 7 && y >= 1 && y < 6;
        const bool in_hole = x >= 1 + t && x < 7 - t && y >= 1 + t && y < 6 - t;
        EXPECT_EQ(canvas.pixel(x, y), in_rect && !in_hole ? 0xFFFFFFFFu : 0u) << x << ", " << y;
      }
    }
  }
}
