// dravelin-bitmaps: draws the editor's bitmaps into a folder, and optionally a preview of the editor.
//   dravelin-bitmaps FOLDER [--preview FILE.png]
#include "tools/bitmaps/Bitmaps.h"

#include "framework/IBitmap.h"
#include "plugin/DravelinParams.h"
#include "tools/HelperLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

using namespace DravelinBitmaps;

namespace
{
  // Shows one frame of a vertical strip with its top left corner at (x, y). The value picks the
  // frame and the frame gives its first row in the strip, so a caller passes a control's value and
  // never a row.
  void blit_frame(cairo_t* cr, cairo_surface_t* strip, int frames, double value, int x, int y)
  {
    const int width = cairo_image_surface_get_width(strip);
    const int height = cairo_image_surface_get_height(strip);
    const int top = frame_top(frame_for(value, frames), height, frames);
    cairo_save(cr);
    // The clip is what hides the other frames, since cairo_paint fills everything inside it. The
    // integer division expects a strip height that is a multiple of `frames`; the save and restore
    // around it keep this clip from also cutting off the next control.
    cairo_rectangle(cr, x, y, width, height / frames);
    cairo_clip(cr);
    // The strip is shifted up so that row `top` lands on y. With frames 78 high, a frame starting
    // at row 234 and y at 100, the strip's origin goes to -134 and row 234 falls on 100.
    cairo_set_source_surface(cr, strip, x, y - top);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // Centred in the bottom 20 pixels of the text knob, as the editor writes it.
  void value_text(cairo_t* cr, const char* text, const IRECT& rect)
  {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double x = std::round(rect.L + (rect.W() - extents.x_advance) / 2.0);
    // Centres the font's full line height, not the ink of this text, so all values share a
    // baseline offset. With B = 130, ascent 9.3 and descent 2.4 it is 110 + 4.15 + 9.3 = 123.45,
    // rounded to 123 to stay on whole pixels.
    const double y = std::round(rect.B - 20 + (20.0 - font.ascent - font.descent) / 2.0 + font.ascent);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
  }

  // Settings a user might have dialled in, to judge the controls at rest and turned: the normalized
  // value and the text its knob shows, by parameter index.
  struct Sample
  {
    double value;
    const char* text;
  };
  // Read by a control's `param`, so the order must follow the parameter indices. Too many entries
  // fail to compile, but missing ones at the end would silently become value 0 with a null text.
  // Only text knobs have their text drawn; the others leave it empty.
  constexpr Sample samples[DravelinParams::count] = {
    {0.0, ""},          {0.0, ""},          {1.0, ""},           {1.0, ""},
    {0.10, "10.0 ms"},  {0.05, "1.0 ms"},   {0.20, "200.0 ms"},  {0.60, "-24.0 dB"}, {0.35, "2.00"},
    {0.50, ""},         {0.50, ""},         {0.30, ""},          {0.50, "0.0 dB"},
    {0.10, "10.0 ms"},  {0.30, "30.0 ms"},  {0.45, "450.0 ms"},  {0.75, "-15.0 dB"}, {0.60, "4.00"},
    {0.25, ""},         {0.80, ""},         {0.90, ""},          {0.62, "3.0 dB"},
    {0.0, ""},          {1.0, ""},
  };
}

namespace DravelinBitmaps
{
  Drawn draw_bitmaps(const Font& font)
  {
    Drawn drawn;
    for(const DravelinEditor::BitmapFile& bitmap : DravelinEditor::bitmaps)
    {
      // Each table entry must add exactly one surface, because main and draw_preview find surfaces
      // by table position. An id without a case here would add none and shift all later ones.
      switch(bitmap.id)
      {
      case DravelinEditor::metal:
        drawn.push_back(draw_background(font));
        break;
      case DravelinEditor::uni_small:
        drawn.push_back(draw_knob_strip(bitmap.frames, false));
        break;
      case DravelinEditor::bi_small:
        drawn.push_back(draw_knob_strip(bitmap.frames, true));
        break;
      case DravelinEditor::switch2_small:
        drawn.push_back(draw_switch_strip());
        break;
      }
    }
    return drawn;
  }

  Surface draw_preview(const Font& font, const Drawn& bitmaps)
  {
    // Lends out the raw surface; `bitmaps` keeps ownership.
    const auto drawn = [&bitmaps](DravelinEditor::Bitmap id) { return bitmaps[DravelinEditor::bitmap_index(id)].get(); };
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, editor_width, editor_height));
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_source_surface(cr, drawn(DravelinEditor::background), 0, 0);
    cairo_paint(cr);
    // One selection serves every value text, as the save and restore in blit_frame leave the font
    // as it was.
    font.use(cr, 10.0);
    for(const DravelinEditor::ControlLayout& control : DravelinEditor::layout)
    {
      const Sample& sample = samples[control.param];
      const DravelinEditor::Bitmap bitmap = static_cast<DravelinEditor::Bitmap>(control.bitmap);
      blit_frame(cr, drawn(bitmap), DravelinEditor::bitmap_file(bitmap).frames, sample.value, control.rect.L,
                 control.rect.T);
      if(control.kind == DravelinEditor::Kind::text_knob)
      {
        value_text(cr, sample.text, control.rect);
      }
    }
    return surface;
  }
}

int main(int argc, char** argv)
{
  const DravelinTools::HelperProgram program{
      "dravelin-bitmaps", "FOLDER [--preview FILE.png]",
      "Draws the editor's background, knobs and switches into FOLDER (resources/img holds the committed\n"
      "ones); --preview also puts them together as the editor shows them.\n"};
  const DravelinTools::HelperLine line = DravelinTools::parse_helper_line(argc, argv, program, {"--preview"});
  DravelinTools::expect_files(program, line, 1);
  const auto preview_option = line.options.find("--preview");
  if(preview_option != line.options.end())
  {
    DravelinTools::expect_extension(program, preview_option->second, "png", "PNG pictures");
  }
  if(!std::filesystem::is_directory(line.files[0]))
  {
    std::fprintf(stderr, "%s: error: \"%s\" is not a folder\n", program.name, line.files[0].c_str());
    return 1;
  }
  try
  {
    const std::string folder = line.files[0];
    // Opened inside the try because the constructor throws when the font is not installed; the
    // user then gets the message and exit code 1.
    Font font;
    const Drawn drawn = draw_bitmaps(font);
    for(size_t i = 0; i < drawn.size(); ++i)
    {
      const std::string file = DravelinEditor::bitmaps[i].file;
      // Keeps the slash and what follows it, so a table path such as "img/a.png" becomes folder +
      // "/a.png". The table's paths must contain a slash, or substr throws.
      write_png(drawn[i].get(), folder + file.substr(file.rfind('/')));
    }
    if(argc == 4)
    {
      Surface preview = draw_preview(font, drawn);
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
