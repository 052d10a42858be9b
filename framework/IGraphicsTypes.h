// Plain types of the editor layer: rectangles, colours, text styles.
#pragma once

#include <algorithm>
#include <cstdint>

/// A rectangle in editor pixels: left, top, right, bottom; right and bottom exclusive.
struct IRECT
{
  int L = 0;
  int T = 0;
  int R = 0;
  int B = 0;

  int W() const { return R - L; }
  int H() const { return B - T; }
  bool empty() const { return R <= L || B <= T; }
  bool contains(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
  bool intersects(const IRECT& other) const { return !intersection(other).empty(); }
  IRECT intersection(const IRECT& other) const
  {
    return {std::max(L, other.L), std::max(T, other.T), std::min(R, other.R), std::min(B, other.B)};
  }
  /// The smallest rectangle holding both; an empty one adds nothing.
  IRECT united(const IRECT& other) const
  {
    if(empty())
      return other;
    if(other.empty())
      return *this;
    return {std::min(L, other.L), std::min(T, other.T), std::max(R, other.R), std::max(B, other.B)};
  }
  bool operator==(const IRECT&) const = default;
};

/// A straight (not premultiplied) colour with alpha.
struct IColor
{
  uint8_t A = 255;
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;

  /// The canvas pixel of this colour: 0xAARRGGBB, premultiplied.
  uint32_t premultiplied() const
  {
    const auto scale = [this](uint8_t c) { return static_cast<uint32_t>((c * A + 127) / 255); };
    return static_cast<uint32_t>(A) << 24 | scale(R) << 16 | scale(G) << 8 | scale(B);
  }
};

/// How a value text is drawn: font family, pixel size, colour, weight; always centred.
struct IText
{
  const char* font = "Verdana";
  int size = 10;
  IColor color{255, 255, 255, 255};
  bool bold = true;
};

/// Keys the editor's text field understands.
enum class IKey { character, enter, escape, backspace };
