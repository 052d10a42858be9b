// Stand-in bitmaps of the right sizes for a tree that does not hold resources/img/ yet.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
  bool write(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
  {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // On a little-endian machine a value 0xAARRGGBB lies in memory as B, G, R, A, the order named
    // here.
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 4, nullptr) != 0;
  }

  // Stacks the frames downwards, 78 by 78 each: 20 frames make the 1560 rows main writes and 19
  // make 1482. It needs at least two frames, because the angle divides by frames - 1.
  std::vector<uint32_t> knobs(int frames, double sweep_start)
  {
    const int side = 78;
    std::vector<uint32_t> pixels(static_cast<size_t>(side * side * frames), 0);
    for(int f = 0; f < frames; ++f)
    {
      const double angle = -2.4 + 4.8 * f / (frames - 1) + sweep_start * 0;
      for(int y = 0; y < side; ++y)
        for(int x = 0; x < side; ++x)
        {
          const double dx = x - 38.5;
          const double dy = y - 38.5;
          const double r = std::sqrt(dx * dx + dy * dy);
          uint32_t& p = pixels[static_cast<size_t>((f * side + y) * side + x)];
          if(r < 30)
            p = 0xFF404448;
          // Turns the offset from the centre into the pointer's own axes; angle 0 points up. Frame
          // 9 of 19 has angle -2.4 + 4.8 * 9 / 18 = 0, so its pointer is vertical.
          const double along = dx * std::sin(angle) - dy * std::cos(angle);
          const double across = dx * std::cos(angle) + dy * std::sin(angle);
          if(r < 28 && along > 8 && std::fabs(across) < 2)
            p = 0xFFF0F0F0;
        }
    }
    return pixels;
  }
}

int main(int argc, char** argv)
{
  if(argc != 2)
    return 2;
  const std::string dir = argv[1];
  std::vector<uint32_t> metal(1261 * 280);
  for(int y = 0; y < 280; ++y)
    for(int x = 0; x < 1261; ++x)
    {
      // Integer steps from 90 in row 0 to 90 + 59 = 149 in row 279, so the value fits one byte.
      const uint32_t v = static_cast<uint32_t>(90 + 60 * y / 280);
      metal[static_cast<size_t>(y * 1261 + x)] = 0xFF000000 | v << 16 | v << 8 | v;
    }
  std::vector<uint32_t> toggle(47 * 27, 0xFF202020);
  for(int y = 14; y < 27; ++y)
    for(int x = 24; x < 45; ++x)
      toggle[static_cast<size_t>(y * 47 + x)] = 0xFF30C040;
  // The chain stops at the first failed write, so the later files are not written and the exit
  // code is 1.
  const bool ok = write(dir + "/metal.png", 1261, 280, metal) && write(dir + "/uni-small.png", 78, 1560, knobs(20, 0))
               && write(dir + "/bi-small.png", 78, 1482, knobs(19, 0.5))
               && write(dir + "/switch2-small.png", 47, 27, toggle);
  return ok ? 0 : 1;
}
