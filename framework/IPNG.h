// PNG decoding with libpng into a canvas.
#pragma once

#include <cstdint>
#include <span>

#include "framework/ICanvas.h"

namespace IPNG
{
  /// Width and height from the PNG signature and header chunk, without decoding; false when `bytes`
  /// does not start like a PNG file.
  bool read_size(std::span<const uint8_t> bytes, int& width, int& height);
  /// Decodes `bytes` into `canvas` (premultiplied); false, with `canvas` emptied, when they are not a
  /// PNG file libpng can read.
  bool decode(std::span<const uint8_t> bytes, ICanvas& canvas);
}
