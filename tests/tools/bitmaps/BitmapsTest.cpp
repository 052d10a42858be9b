// The editor's committed bitmaps: the sizes and frame bands the editor cuts them by, what the frames
// show, room for the editor's own value texts, and a redraw that gives the committed bytes.

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
  // Must expand to a string literal naming the folder that holds the PNGs; the tests append "/"
  // and a file name to it.
  const std::string images = DRAVELIN_IMAGES;

  struct Pixel
  {
    double red, green, blue, alpha; // straight, 0..1
  };

  // A PNG as cairo decodes it, read pixel by pixel.
  class Image
  {
  public:
    explicit Image(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str()))
    {
      // cairo reports a failed load through the surface's status and not through a null pointer,
      // so the status has to be asked for.
      if(cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      {
        // Non-fatal, so the failure is recorded and the test body carries on after the
        // constructor.
        ADD_FAILURE() << "cannot read " << path;
      }
    }
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    Pixel at(int x, int y) const
    {
      // Rows are stepped by the stride in bytes, which may exceed four times the width. There is
      // no bounds check, so callers must keep x and y inside the image.
      const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                                 y * cairo_image_surface_get_stride(surface.get());
      // cairo stores a pixel as one 32-bit word in native byte order, so shifting the whole word
      // works on either endianness.
      const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
      // An RGB24 surface leaves the top byte undefined, so it must not be read as alpha.
      const bool opaque = cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24;
      const double alpha = opaque ? 1.0 : (argb >> 24) / 255.0;
      // cairo's colours are premultiplied; dividing by alpha makes them straight. A stored red of
      // 64 under alpha 128 gives 0.5. Zero alpha returns 0 to avoid dividing by zero.
      const auto channel = [&](int shift) {
        return alpha > 0.0 ? ((argb >> shift) & 0xff) / 255.0 / alpha : 0.0;
      };
      return {channel(16), channel(8), channel(0), alpha};
    }

  private:
    struct Release
    {
      void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Release> surface;
  };

  bool white(const Pixel& p)
  {
    // The exact comparison works because a top byte of 255 divides to precisely 1.0.
    return p.alpha == 1.0 && p.red > 0.9 && p.green > 0.9 && p.blue > 0.9;
  }

  // The lit value arc and the lit switch lamp: saturated orange.
  bool lit(const Pixel& p)
  {
    // The accent colour (1.0, 0.60, 0.14) passes, while the paler accent_core (1.0, 0.86, 0.58)
    // fails on green and blue, so only the orange part is counted.
    return p.alpha > 0.5 && p.red > 0.85 && p.green > 0.4 && p.green < 0.8 && p.blue < 0.35;
  }

  // Lit pixels in the left and right halves of a band of rows.
  std::pair<int, int> lit_halves(const Image& image, int top, int rows)
  {
    std::pair<int, int> count{0, 0};
    for(int y = top; y < top + rows; ++y)
    {
      for(int x = 0; x < image.width(); ++x)
      {
        if(lit(image.at(x, y)))
        {
          // With an odd width the middle column counts as left: at 47 wide, x = 23 gives 46 < 47,
          // so 24 columns fall left and 23 right.
          ++(2 * x < image.width() ? count.first : count.second);
        }
      }
    }
    return count;
  }

  std::vector<char> bytes_of(const fs::path& path)
  {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  constexpr const char* files[] = {"metal.png", "uni-small.png", "bi-small.png", "switch2-small.png"};
}

TEST(Bitmaps, SizesAndFrameBandsAreTheEditors)
{
  struct Case
  {
    const char* file;
    int width, height, frames, frame_height;
  };
  const Case cases[] = {
    {"metal.png", 1261, 280, 1, 280},
    {"uni-small.png", 78, 1560, 20, 78},
    {"bi-small.png", 78, 1482, 19, 78},
    {"switch2-small.png", 47, 27, 2, 13},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const Image image(images + "/" + c.file);
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    // Integer division, so 27 / 2 gives 13; the exact height check above catches a remainder that
    // this one would drop.
    EXPECT_EQ(image.height() / c.frames, c.frame_height);
  }
}

TEST(Bitmaps, RedrawingGivesTheCommittedBytes)
{
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("dravelin-bitmaps-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string command = std::string("'") + DRAVELIN_BITMAPS_TOOL + "' '" + folder.string() + "'";
  // Fatal, since without a successful run there is nothing worth comparing.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for(const char* file : files)
  {
    SCOPED_TRACE(file);
    const std::vector<char> drawn = bytes_of(folder / file);
    // Two unreadable files would compare equal as empty vectors, so emptiness is ruled out first.
    EXPECT_FALSE(drawn.empty());
    EXPECT_TRUE(drawn == bytes_of(fs::path(images) / file))
      << "redraw with the bitmaps target and commit resources/img, unless this system's cairo, FreeType or "
         "DejaVu font differs from the one that drew them";
  }
  fs::remove_all(folder);
}

TEST(Bitmaps, KnobFramesStandAloneAndTurnStepByStep)
{
  for(const auto& [file, frames] : {std::pair{"uni-small.png", 20}, std::pair{"bi-small.png", 19}})
  {
    SCOPED_TRACE(file);
    const Image image(images + "/" + file);
    // Frames are square and stacked downwards, so the width is also the frame height; frame 5
    // starts at row 390.
    const int size = image.width();
    for(int frame = 0; frame < frames; ++frame)
    {
      SCOPED_TRACE(frame);
      const int top = frame * size;
      // Transparent corners let the plate show; the knob's centre covers it.
      for(const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      {
        EXPECT_EQ(image.at(x, top + y).alpha, 0.0);
      }
      EXPECT_EQ(image.at(size / 2, top + size / 2).alpha, 1.0);
      if(frame > 0)
      {
        int changed = 0;
        for(int y = 0; y < size; ++y)
        {
          for(int x = 0; x < size; ++x)
          {
            const Pixel a = image.at(x, top + y);
            const Pixel b = image.at(x, top - size + y);
            // Adds one per differing pixel, even when both red and alpha changed.
            changed += a.red != b.red || a.alpha != b.alpha;
          }
        }
        EXPECT_GT(changed, 50) << "frame looks like the one before it";
      }
    }
  }
}

TEST(Bitmaps, ValueArcIsLitFromTheMinimumOrFromTheTop)
{
  struct Case
  {
    const char* file;
    int frame;
    bool left_lit, right_lit;
  };
  // The 20-frame strip fills from the left, reaching the right half by its last frame. The
  // 19-frame strip is dark at its middle frame, 9, and lights the left half below it and the right
  // half above it.
  const Case cases[] = {
    {"uni-small.png", 0, false, false},  {"uni-small.png", 5, true, false},  {"uni-small.png", 19, true, true},
    {"bi-small.png", 0, true, false},    {"bi-small.png", 9, false, false},  {"bi-small.png", 18, false, true},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
    const Image image(images + "/" + c.file);
    const auto [left, right] = lit_halves(image, c.frame * 78, 78);
    // More than 20 lit pixels count as lit, so a few stray ones do not; the count is printed on
    // failure.
    EXPECT_EQ(left > 20, c.left_lit) << left;
    EXPECT_EQ(right > 20, c.right_lit) << right;
  }
}

TEST(Bitmaps, SwitchShowsItsStateFromEitherRowOfTheSecondBand)
{
  // 27 / 2 = 13.5: the second band starts at row 14 by rounding, at row 13 by truncation.
  const Image image(images + "/switch2-small.png");
  const auto [off_left, off_right] = lit_halves(image, 0, 13);
  EXPECT_EQ(off_left + off_right, 0);
  // Starting at 13 reads rows 13 to 25 and starting at 14 reads rows 14 to 26, the last row of the
  // image.
  for(int top : {13, 14})
  {
    SCOPED_TRACE(top);
    const auto [left, right] = lit_halves(image, top, 13);
    EXPECT_GT(left, 20);
    EXPECT_EQ(right, 0);
  }
}

TEST(Bitmaps, PlateLeavesTheValueTextsReadableAndCarriesTheLabels)
{
  const Image metal(images + "/metal.png");
  // The weights add up to 1, so pure white scores 1.0 and green counts most. The right and bottom
  // edges are exclusive.
  const auto brightest = [&](int left, int top, int right, int bottom) {
    double most = 0.0;
    for(int y = top; y < bottom; ++y)
    {
      for(int x = left; x < right; ++x)
      {
        const Pixel p = metal.at(x, y);
        most = std::max(most, 0.2126 * p.red + 0.7152 * p.green + 0.0722 * p.blue);
      }
    }
    return most;
  };
  const auto whites = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for(int y = top; y < bottom; ++y)
    {
      for(int x = left; x < right; ++x)
      {
        count += white(metal.at(x, y));
      }
    }
    return count;
  };
  // White value text needs a dark ground: the upper part of each text area, above the label rows.
  const int text_columns[] = {233, 336, 439, 542, 645, 1057};
  for(int top : {119, 239})
  {
    for(int left : text_columns)
    {
      SCOPED_TRACE(std::to_string(left) + ", " + std::to_string(top));
      EXPECT_LT(brightest(left, top, left + 78, top + 14), 0.5);
    }
  }
  // Every label box holds white ink, and none of it spills into the rows between the boxes.
  struct Box
  {
    int left, top, right, bottom;
  };
  const Box boxes[] = {
    {5, 3, 209, 26},       {20, 107, 108, 118},   {125, 107, 208, 118},  {20, 226, 108, 237},
    {125, 226, 208, 237},
  };
  for(const Box& box : boxes)
  {
    SCOPED_TRACE(std::to_string(box.left) + ", " + std::to_string(box.top));
    // Only pixels above 0.9 in all three channels count, so the dimmer edges of antialiased
    // letters add nothing.
    EXPECT_GT(whites(box.left, box.top, box.right, box.bottom), 30);
  }
  for(int top : {133, 252})
  {
    // These repeat knob_columns from Bitmaps.h, and 78 repeats knob_size, so a layout change has
    // to be made here as well.
    for(int left : {233, 336, 439, 542, 645, 748, 851, 954, 1057, 1160})
    {
      SCOPED_TRACE(std::to_string(left) + ", " + std::to_string(top));
      EXPECT_GT(whites(left, top, left + 78, top + 13), 20);
    }
    // Covers the full plate width for the 14 rows above each label row: 119 to 132 and 238 to 251.
    EXPECT_EQ(whites(0, top - 14, 1261, top), 0) << "label ink above its rows";
  }
}
