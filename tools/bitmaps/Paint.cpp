/*
 * Shared tools for the drawing code: repeatable noise, the one font, the table of labels, path and
 * gradient helpers, and PNG output. Font finds its file through fontconfig, opens it with FreeType
 * and wraps it for cairo; its destructor undoes this in an order that matters, so contexts that
 * used the font must be gone before it. Shapes are built as a current path, which paint_vertical
 * then fills or strokes and, unless told otherwise, uses up. A missing font or a failed write is
 * reported by throwing.
 */
#include "tools/bitmaps/Bitmaps.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <stdexcept>

namespace DravelinBitmaps
{
  // A xorshift step. The state must not start at zero, since zero maps to itself and the stream
  // would never leave it.
  uint64_t Noise::next()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }

  double Noise::uniform()
  {
    // The top 53 bits are scaled by 2^-53, which a double holds exactly, so the result can be 0
    // but never reaches 1.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
  }

  double Noise::normal()
  {
    // The sum of four uniforms has variance 4/12; scale it to 1.
    const double sum = uniform() + uniform() + uniform() + uniform();
    // The sum has mean 2 and deviation 1/sqrt(3), hence the factor sqrt(3). Results are bounded at
    // about 3.46 either way.
    return (sum - 2.0) * 1.7320508075688772;
  }

  struct Font::Impl
  {
    FT_Library library = nullptr;
    cairo_font_face_t* face = nullptr;
  };

  namespace
  {
    // Only the address of this key matters to cairo, not its contents.
    const cairo_user_data_key_t ft_face_key{};

    void release_ft_face(void* face)
    {
      FT_Done_Face(static_cast<FT_Face>(face));
    }

    std::string matched_font_file()
    {
      FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcPatternDestroy(pattern);
      std::string file;
      if(match)
      {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        int weight = 0;
        // Fontconfig offers its nearest match when the wanted font is absent, so family and weight
        // are checked; another font would change the width of the labels.
        if(FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
           FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
           FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
           std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0 && weight == FC_WEIGHT_BOLD)
        {
          // Copied, because the string belongs to the match destroyed just below.
          file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
      }
      if(file.empty())
      {
        throw std::runtime_error("DejaVu Sans Bold is not installed (Debian package fonts-dejavu-core)");
      }
      return file;
    }
  }

  // If this throws, the destructor does not run, so what was already opened must be released here.
  // The font search comes first, while FreeType has nothing to release.
  Font::Font() : impl(std::make_unique<Impl>())
  {
    const std::string file = matched_font_file();
    if(FT_Init_FreeType(&impl->library) != 0)
    {
      throw std::runtime_error("FreeType does not start");
    }
    FT_Face ft_face = nullptr;
    if(FT_New_Face(impl->library, file.c_str(), 0, &ft_face) != 0)
    {
      FT_Done_FreeType(impl->library);
      throw std::runtime_error("cannot open " + file);
    }
    impl->face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    // cairo may keep the face in its caches after we drop it; the FreeType face goes with it.
    cairo_font_face_set_user_data(impl->face, &ft_face_key, ft_face, release_ft_face);
  }

  // Clearing cairo's caches lets go of the last references to the face, which runs
  // release_ft_face. That must happen while the library is still open, and with no other cairo
  // objects alive.
  Font::~Font()
  {
    cairo_font_face_destroy(impl->face);
    cairo_debug_reset_static_data();
    FT_Done_FreeType(impl->library);
    FcFini();
  }

  void Font::use(cairo_t* cr, double size) const
  {
    cairo_set_font_face(cr, impl->face);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Rounds the font's metrics, advances among them, to whole pixels.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }

  std::vector<Label> labels()
  {
    // Knob labels stand on one baseline per row so that descenders do not lift words; switch labels
    // likewise. Each must fit the rows the layout reserves for it.
    static const char* const column_names[2][10] = {
      {"RMS", "Attack", "Release", "Threshold", "Slope", "Softness", "Color", "Quality", "Make up", "Sidechain"},
      {"RMS", "Attack", "Release", "Threshold", "Slope", "Softness", "Color", "Quality", "Make up", "Dry/Wet"},
    };
    const auto centre_of = [](int left, int width) { return left + width / 2.0; };
    std::vector<Label> all = {
      {"Middle/Side", centre_of(switch_columns[0], switch_width), 116, 107, 117},
      {"Channel 1", centre_of(switch_columns[1], switch_width), 116, 107, 117},
      {"Link", centre_of(switch_columns[0], switch_width), 235, 226, 236},
      {"Channel 2", centre_of(switch_columns[1], switch_width), 235, 226, 236},
    };
    const int baselines[] = {143, 262};
    const int tops[] = {133, 252};
    for(int row = 0; row < 2; ++row)
    {
      for(int column = 0; column < 10; ++column)
      {
        // The first row has its baseline at 143 within rows 133 to 146; the second lies 119 lower
        // throughout.
        all.push_back({column_names[row][column], centre_of(knob_columns[column], knob_size), baselines[row],
                       tops[row], tops[row] + 13});
      }
    }
    return all;
  }

  void rounded_rectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
  {
    // Starts a new piece so that no line runs in from an earlier point. The arcs go clockwise from
    // the top right and cairo joins them with the straight sides. The radius should not exceed
    // half the shorter side.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -pi / 2.0, 0.0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0.0, pi / 2.0);
    cairo_arc(cr, x + radius, y + height - radius, radius, pi / 2.0, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 1.5 * pi);
    cairo_close_path(cr);
  }

  // Offset 0 lies at top and 1 at bottom, in the caller's coordinates and whatever the path's own
  // height. A line width of 0 means fill; a positive one means stroke.
  void paint_vertical(cairo_t* cr, double top, double bottom, std::initializer_list<Stop> stops, double line_width,
                      bool keep_path)
  {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, top, 0.0, bottom);
    for(const Stop& stop : stops)
    {
      cairo_pattern_add_color_stop_rgba(gradient, stop.offset, stop.red, stop.green, stop.blue, stop.alpha);
    }
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
    if(line_width > 0.0)
    {
      cairo_set_line_width(cr, line_width);
      keep_path ? cairo_stroke_preserve(cr) : cairo_stroke(cr);
    }
    else
    {
      keep_path ? cairo_fill_preserve(cr) : cairo_fill(cr);
    }
  }

  void write_png(cairo_surface_t* surface, const std::string& path)
  {
    cairo_surface_flush(surface);
    // A surface that cairo could not create also fails here, since the write returns its error.
    if(cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
    {
      throw std::runtime_error("cannot write " + path);
    }
  }
}
