/*
 * Turns PNG bytes into premultiplied canvas pixels. The header is checked by hand first, so a
 * wrong signature or an unusable size ends the work before libpng is called, and libpng must then
 * report the same size. Decoding writes straight-alpha pixels directly into the canvas, and a last
 * pass multiplies them in place.
 */
#include "framework/IPNG.h"

#include <bit>
#include <png.h>

static_assert(std::endian::native == std::endian::little, "canvas pixels are read as B, G, R, A bytes");

namespace
{
  constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Larger images are refused before any pixel memory is taken.
  constexpr uint32_t max_side = 16384;

  uint32_t read_be32(const uint8_t* bytes)
  {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16
         | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  }
}

bool IPNG::read_size(std::span<const uint8_t> bytes, int& width, int& height)
{
  // Signature, then the IHDR chunk: length, type, width, height.
  if(bytes.size() < 24)
    return false;
  for(int i = 0; i < 8; ++i)
  {
    if(bytes[i] != signature[i])
      return false;
  }
  if(bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
    return false;
  const uint32_t w = read_be32(bytes.data() + 16);
  const uint32_t h = read_be32(bytes.data() + 20);
  if(w == 0 || h == 0 || w > max_side || h > max_side)
    return false;
  // Written only on success, so the caller's values survive a refusal.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool IPNG::decode(std::span<const uint8_t> bytes, ICanvas& canvas)
{
  canvas.clear();
  int width = 0;
  int height = 0;
  if(!read_size(bytes, width, height))
    return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return false;
  if(image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height))
  {
    // After a successful begin, libpng holds read state until the image is finished or freed, so
    // leaving here has to release it.
    png_image_free(&image);
    return false;
  }
  // 8-bit straight alpha in B, G, R, A byte order; premultiplied below.
  image.format = PNG_FORMAT_BGRA;
  canvas.resize(width, height);
  // The stride counts components, one byte each in this format, hence four per pixel. No
  // background colour is passed because the alpha channel is kept.
  if(png_image_finish_read(&image, nullptr, canvas.data(), width * 4, nullptr) == 0)
  {
    png_image_free(&image);
    canvas.clear();
    return false;
  }
  uint32_t* pixel = canvas.data();
  for(size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i)
  {
    const uint32_t p = pixel[i];
    const uint32_t alpha = p >> 24;
    if(alpha == 255)
      continue;
    // Adding 127 rounds to the nearest: 200 at alpha 128 gives 25727 / 255 = 100, and alpha 0
    // clears the colour.
    const auto scale = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
    pixel[i] = alpha << 24 | scale((p >> 16) & 0xFF) << 16 | scale((p >> 8) & 0xFF) << 8 | scale(p & 0xFF);
  }
  return true;
}
