// dravelin-bitmaps: draws the editor's bitmaps into a folder, and optionally a preview of the editor.
//   dravelin-bitmaps FOLDER [--preview FILE.png]
#include "tools/bitmaps/Bitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

using namespace DravelinBitmaps;

namespace
{
  void blit_frame(cairo_t* cr, cairo_surface_t* strip, int frames, double value, int x, int y)
  {
    const int width = cairo_image_surface_get_width(strip);
    const int height = cairo_image_surface_get_height(strip);
    const int frame = std::min(frames - 1, static_cast<int>(value * (frames - 1) + 0.5));
    const int top = frame_top(frame, frames, height);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height / frames);
    cairo_clip(cr);
    cairo_set_source_surface(cr, strip, x, y - top);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void value_text(cairo_t* cr, const char* text, int left, int bottom)
  {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double x = std::round(left + (knob_size - extents.x_advance) / 2.0);
    const double y = std::round(bottom - 20 + (20.0 - font.ascent - font.descent) / 2.0 + font.ascent);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
  }
}

namespace DravelinBitmaps
{
  Surface draw_preview(const Font& font, cairo_surface_t* background, cairo_surface_t* uni, cairo_surface_t* bi,
                       cairo_surface_t* switches)
  {
    // Values a user might have dialled in, to judge the controls at rest and turned.
    struct Column
    {
      double value[2];
      const char* text[2];
    };
    const Column columns[] = {
      {{0.10, 0.10}, {"10.0 ms", "10.0 ms"}},   {{0.05, 0.30}, {"1.0 ms", "30.0 ms"}},
      {{0.20, 0.45}, {"200.0 ms", "450.0 ms"}}, {{0.60, 0.75}, {"-24.0 dB", "-15.0 dB"}},
      {{0.35, 0.60}, {"2.00", "4.00"}},         {{0.50, 0.25}, {"", ""}},
      {{0.50, 0.80}, {"", ""}},                 {{0.30, 0.90}, {"", ""}},
      {{0.50, 0.62}, {"0.0 dB", "3.0 dB"}},
    };
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, editor_width, editor_height));
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_source_surface(cr, background, 0, 0);
    cairo_paint(cr);
    font.use(cr, 10.0);
    for(int row = 0; row < 2; ++row)
    {
      for(int column = 0; column < 9; ++column)
      {
        const bool centred = column == 6;
        blit_frame(cr, centred ? bi : uni, centred ? bi_frames : uni_frames, columns[column].value[row],
                   knob_columns[column], knob_rows[row]);
        if(column_has_text[column])
        {
          value_text(cr, columns[column].text[row], knob_columns[column], knob_rows[row] + text_knob_height);
        }
      }
    }
    blit_frame(cr, bi, bi_frames, 1.0, extra_column, knob_rows[1]);
    const bool on[2][2] = {{false, true}, {false, true}};
    for(int row = 0; row < 2; ++row)
    {
      for(int column = 0; column < 2; ++column)
      {
        blit_frame(cr, switches, switch_frames, on[row][column] ? 1.0 : 0.0, switch_columns[column], switch_rows[row]);
      }
    }
    blit_frame(cr, switches, switch_frames, 0.0, sidechain_switch_x, switch_rows[0]);
    return surface;
  }
}

int main(int argc, char** argv)
{
  if(argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview"))
  {
    std::fprintf(stderr, "usage: %s FOLDER [--preview FILE.png]\n", argv[0]);
    return 2;
  }
  try
  {
    const std::string folder = argv[1];
    Font font;
    Surface background = draw_background(font);
    Surface uni = draw_knob_strip(uni_frames, false);
    Surface bi = draw_knob_strip(bi_frames, true);
    Surface switches = draw_switch_strip();
    write_png(background.get(), folder + "/metal.png");
    write_png(uni.get(), folder + "/uni-small.png");
    write_png(bi.get(), folder + "/bi-small.png");
    write_png(switches.get(), folder + "/switch2-small.png");
    if(argc == 4)
    {
      Surface preview = draw_preview(font, background.get(), uni.get(), bi.get(), switches.get());
      write_png(preview.get(), argv[3]);
    }
  }
  catch(const std::exception& error)
  {
    std::fprintf(stderr, "dravelin-bitmaps: %s\n", error.what());
    return 1;
  }
  return 0;
}
