// The background: brushed dark aluminium lit from above, engraved grooves between the sections,
// recessed wells behind the knobs and switches, and all the editor's printing.
#include "tools/bitmaps/Bitmaps.h"

#include "plugin/DravelinEditor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace DravelinBitmaps
{
  namespace
  {
    constexpr uint64_t brushing_seed = 0x44726176656c696eull; // "Dravelin"
    constexpr int groove_top = 33;       // under the title band
    constexpr int groove_between_rows = 152;
    constexpr int groove_left = 221;     // between the switches and the knobs
    constexpr int groove_right = 1147;   // between the make-up knobs and the last column

    double smoothstep(double t)
    {
      t = std::clamp(t, 0.0, 1.0);
      return t * t * (3.0 - 2.0 * t);
    }

    // Brightness of the bare plate: darker towards the bottom, a broad sheen towards the upper left.
    double plate(int x, int y)
    {
      const double vertical = 0.42 - 0.15 * smoothstep(y / double(editor_height));
      const double dx = (x - 380.0) / 560.0;
      const double dy = (y - 40.0) / 260.0;
      return vertical + 0.045 * std::exp(-(dx * dx + dy * dy));
    }

    // Horizontal brushing: a tone per row, streaks that vary slowly along the row and rare long
    // scratches, all from one seeded stream. No grain from pixel to pixel: it would not show at 100 % and
    // would more than double the file.
    void brush(cairo_surface_t* surface)
    {
      Noise noise(brushing_seed);
      const int stride = cairo_image_surface_get_stride(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      constexpr int radius = 40;
      constexpr int pad = 2 * radius;
      std::vector<double> white(editor_width + 2 * pad);
      std::vector<double> once(white.size());
      std::vector<double> streak(white.size());
      std::vector<double> scratch(editor_width);
      double previous_tone = 0.0;
      for(int y = 0; y < editor_height; ++y)
      {
        // Neighbouring rows share a little of their tone, as a brush leaves bands a few hairs wide.
        const double tone = 0.55 * noise.normal() + 0.45 * previous_tone;
        previous_tone = tone;
        for(double& w : white)
        {
          w = noise.normal();
        }
        // Two box passes: a triangular kernel, whose output deviation is sqrt(2 / (3 width)).
        const int width = 2 * radius + 1;
        for(int pass = 0; pass < 2; ++pass)
        {
          const std::vector<double>& in = pass == 0 ? white : once;
          std::vector<double>& out = pass == 0 ? once : streak;
          double sum = 0.0;
          for(int i = 0; i < width; ++i)
          {
            sum += in[i];
          }
          std::fill(out.begin(), out.end(), 0.0);
          for(size_t i = radius; i + radius + 1 < in.size(); ++i)
          {
            out[i] = sum / width;
            sum += in[i + radius + 1] - in[i - radius];
          }
        }
        const double streak_gain = std::sqrt(1.5 * width);
        std::fill(scratch.begin(), scratch.end(), 0.0);
        if(noise.uniform() < 0.35)
        {
          const int length = 60 + static_cast<int>(noise.uniform() * 420.0);
          const int start = static_cast<int>(noise.uniform() * (editor_width + length)) - length;
          const double depth = (noise.uniform() < 0.6 ? 1.0 : -1.0) * (0.012 + 0.02 * noise.uniform());
          for(int i = 0; i < length; ++i)
          {
            const int x = start + i;
            if(x >= 0 && x < editor_width)
            {
              scratch[x] = depth * std::sin(pi * i / length);
            }
          }
        }
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for(int x = 0; x < editor_width; ++x)
        {
          const double value = plate(x, y) + 0.011 * tone + 0.016 * streak_gain * streak[x + pad] + scratch[x];
          const auto channel = [&](double tint) {
            return static_cast<uint32_t>(std::lround(std::clamp(value * tint, 0.0, 1.0) * 255.0));
          };
          row[x] = 0xff000000u | channel(0.97) << 16 | channel(0.995) << 8 | channel(1.035);
        }
      }
      cairo_surface_mark_dirty(surface);
    }

    // An engraved line: a dark cut with a lit lower (or right) lip.
    void groove(cairo_t* cr, double x0, double y0, double x1, double y1)
    {
      const bool horizontal = y0 == y1;
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.45);
      cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
      cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
      cairo_stroke(cr);
      cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.10);
      const double dx = horizontal ? 0.0 : 1.0;
      const double dy = horizontal ? 1.0 : 0.0;
      cairo_move_to(cr, x0 + 0.5 + dx, y0 + 0.5 + dy);
      cairo_line_to(cr, x1 + 0.5 + dx, y1 + 0.5 + dy);
      cairo_stroke(cr);
    }

    // A recess: shaded from the top, its lower rim catching the light.
    void recess(cairo_t* cr, double top, double bottom, double depth)
    {
      paint_vertical(cr, top, bottom, {{0.0, 0, 0, 0, 0.40 * depth}, {1.0, 0, 0, 0, 0.12 * depth}}, 0.0, true);
      paint_vertical(cr, top, bottom, {{0.0, 0, 0, 0, 0.50}, {0.45, 0, 0, 0, 0.20}, {1.0, 1, 1, 1, 0.22}}, 1.0);
    }

    void knob_well(cairo_t* cr, int left, int top)
    {
      const double cx = left + knob_size / 2.0;
      const double cy = top + knob_size / 2.0;
      constexpr double radius = 37.0;
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, radius, 0.0, 2.0 * pi);
      recess(cr, cy - radius, cy + radius, 1.0);
    }

    void switch_well(cairo_t* cr, int left, int top)
    {
      cairo_new_path(cr);
      rounded_rectangle(cr, left - 2.5, top - 2.5, switch_width + 5.0, 12.0 + 5.0, 8.0);
      recess(cr, top - 2.5, top + 14.5, 1.0);
    }

    // A soft shade where a text knob writes its value, so that white text stands out from the brushing;
    // it has no edge, which would fight with the label right under it.
    void readout_shade(cairo_t* cr, int left, int bottom)
    {
      cairo_save(cr);
      cairo_translate(cr, left + knob_size / 2.0, bottom - 13.0);
      cairo_scale(cr, 1.0, 0.22);
      cairo_pattern_t* shade = cairo_pattern_create_radial(0.0, 0.0, 0.0, 0.0, 0.0, 38.0);
      cairo_pattern_add_color_stop_rgba(shade, 0.0, 0.0, 0.0, 0.0, 0.22);
      cairo_pattern_add_color_stop_rgba(shade, 0.6, 0.0, 0.0, 0.0, 0.14);
      cairo_pattern_add_color_stop_rgba(shade, 1.0, 0.0, 0.0, 0.0, 0.0);
      cairo_set_source(cr, shade);
      cairo_arc(cr, 0.0, 0.0, 38.0, 0.0, 2.0 * pi);
      cairo_fill(cr);
      cairo_pattern_destroy(shade);
      cairo_restore(cr);
    }

    // The plate's edge: lit at the top and left, shaded at the bottom and right.
    void bevel(cairo_t* cr)
    {
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.22);
      cairo_move_to(cr, 0.5, editor_height - 1.0);
      cairo_line_to(cr, 0.5, 0.5);
      cairo_line_to(cr, editor_width - 1.0, 0.5);
      cairo_stroke(cr);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.45);
      cairo_move_to(cr, editor_width - 0.5, 1.0);
      cairo_line_to(cr, editor_width - 0.5, editor_height - 0.5);
      cairo_line_to(cr, 1.0, editor_height - 0.5);
      cairo_stroke(cr);
    }

    struct Ink
    {
      double left, top, right, bottom;
    };

    Ink ink_of(cairo_t* cr, const char* text, double x, double y)
    {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, text, &extents);
      return {x + extents.x_bearing, y + extents.y_bearing, x + extents.x_bearing + extents.width,
              y + extents.y_bearing + extents.height};
    }

    // White text with a soft shadow under it, which keeps it legible where the brushing is light.
    void engraved_text(cairo_t* cr, const char* text, double x, double y)
    {
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
      cairo_move_to(cr, x, y + 1.0);
      cairo_show_text(cr, text);
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, text);
    }

    // The title's mark: an expander's static curve, steep under the knee and 1:1 above it, lit like
    // the knobs' arcs, in a square as tall as the capitals.
    void mark(cairo_t* cr, double left, double top, double bottom)
    {
      const double size = std::round(bottom - top);
      const auto at = [&](double u, double v) { cairo_line_to(cr, left + u * size, bottom - v * size); };
      cairo_new_path(cr);
      rounded_rectangle(cr, left + 0.5, top + 0.5, size - 1.0, size - 1.0, 2.5);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.25);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      cairo_new_path(cr);
      cairo_move_to(cr, left + 0.30 * size, bottom - 0.14 * size);
      at(0.46, 0.56);
      at(0.84, 0.84);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_source_rgba(cr, accent.red, accent.green, accent.blue, 0.3);
      cairo_set_line_width(cr, 4.0);
      cairo_stroke_preserve(cr);
      cairo_set_source_rgb(cr, accent.red, accent.green, accent.blue);
      cairo_set_line_width(cr, 2.0);
      cairo_stroke(cr);
    }

    // The title: spaced letters in silver, lit from above, over the same soft shadow as the labels.
    void title(cairo_t* cr, const Font& font)
    {
      font.use(cr, 26.0);
      const char* text = "Dravelin";
      constexpr double tracking = 1.5;
      const double x = 12.0;
      const double y = 24.0;
      const auto outline = [&](double dy) {
        cairo_new_path(cr);
        double pen = x;
        for(const char* c = text; *c; ++c)
        {
          const char glyph[2] = {*c, 0};
          cairo_text_extents_t extents;
          cairo_text_extents(cr, glyph, &extents);
          cairo_move_to(cr, pen, y + dy);
          cairo_text_path(cr, glyph);
          pen += extents.x_advance + tracking;
        }
      };
      outline(0.0);
      double left, top, right, bottom;
      cairo_path_extents(cr, &left, &top, &right, &bottom);
      if(left < 5.0 || right > 208.0 || top < 3.0 || bottom + 1.0 > 25.0)
      {
        throw std::logic_error("the title leaves its box");
      }
      outline(1.0);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.6);
      cairo_fill(cr);
      outline(0.0);
      paint_vertical(cr, top, bottom, {{0.0, 1.0, 1.0, 1.0, 1.0}, {1.0, 0.80, 0.82, 0.85, 1.0}});
      mark(cr, std::ceil(right) + 9.0, top, bottom);
    }

    void print_labels(cairo_t* cr, const Font& font)
    {
      font.use(cr, 10.5);
      for(const Label& label : labels())
      {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.text, &extents);
        const double x = std::round(label.centre - extents.x_bearing - extents.width / 2.0);
        const Ink ink = ink_of(cr, label.text, x, label.baseline);
        if(ink.top < label.top || ink.bottom > label.bottom)
        {
          throw std::logic_error(std::string("label ") + label.text + " leaves its rows");
        }
        engraved_text(cr, label.text, x, label.baseline);
      }
    }
  }

  Surface draw_background(const Font& font)
  {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, editor_width, editor_height));
    brush(surface.get());
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);

    groove(cr, 8, groove_top, editor_width - 9, groove_top);
    groove(cr, 8, groove_between_rows, editor_width - 9, groove_between_rows);
    groove(cr, groove_left, groove_top + 2, groove_left, editor_height - 9);
    groove(cr, groove_right, groove_top + 2, groove_right, editor_height - 9);

    for(const DravelinEditor::ControlLayout& control : DravelinEditor::layout)
    {
      if(control.kind == DravelinEditor::Kind::toggle)
      {
        switch_well(cr, control.rect.L, control.rect.T);
        continue;
      }
      knob_well(cr, control.rect.L, control.rect.T);
      if(control.kind == DravelinEditor::Kind::text_knob)
      {
        readout_shade(cr, control.rect.L, control.rect.B);
      }
    }

    bevel(cr);
    title(cr, font);
    print_labels(cr, font);
    return surface;
  }
}
