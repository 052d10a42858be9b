// The editor's four bitmaps, drawn with cairo. Every picture is a pure function of the code: the
// brushing noise comes from a seeded generator and the text from one installed font file, so a rerun
// on the same system writes the same bytes.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "plugin/DravelinEditor.h"

namespace DravelinBitmaps
{
  constexpr int editor_width = DravelinEditor::width;
  constexpr int editor_height = DravelinEditor::height;
  constexpr int knob_size = 78;
  constexpr int uni_frames = DravelinEditor::bitmap_file(DravelinEditor::uni_small).frames;
  constexpr int bi_frames = DravelinEditor::bitmap_file(DravelinEditor::bi_small).frames;
  constexpr int switch_width = 47;
  constexpr int switch_height = 27;
  constexpr int switch_frames = DravelinEditor::bitmap_file(DravelinEditor::switch2_small).frames;

  /// Where the background prints the labels: centred on the switch columns and on the knob columns (the
  /// last one holds the side-chain switch and the dry/wet knob). The controls themselves are placed by
  /// the plug-in's layout table, which the wells and the preview follow.
  constexpr int knob_columns[] = {233, 336, 439, 542, 645, 748, 851, 954, 1057, 1160};
  constexpr int switch_columns[] = {40, 143};

  /// A white label centred on `centre` and standing on `baseline`; its ink must stay inside rows
  /// [top, bottom).
  struct Label
  {
    const char* text;
    double centre;
    int baseline;
    int top, bottom;
  };
  std::vector<Label> labels();

  constexpr double pi = 3.141592653589793;

  struct Colour
  {
    double red, green, blue;
  };
  /// The lit parts: value arcs, switch lamps, the title's mark.
  constexpr Colour accent = {1.0, 0.60, 0.14};
  constexpr Colour accent_core = {1.0, 0.86, 0.58};

  /// Adds a closed rounded rectangle to the current path.
  void rounded_rectangle(cairo_t* cr, double x, double y, double width, double height, double radius);

  /// One colour of a gradient, straight alpha.
  struct Stop
  {
    double offset, red, green, blue, alpha;
  };
  /// Fills the current path (or strokes it `line_width` wide, when given) with a vertical gradient from
  /// `top` to `bottom`, and clears the path unless `keep_path`.
  void paint_vertical(cairo_t* cr, double top, double bottom, std::initializer_list<Stop> stops,
                      double line_width = 0.0, bool keep_path = false);

  struct SurfaceDeleter
  {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

  struct ContextDeleter
  {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  };
  using Context = std::unique_ptr<cairo_t, ContextDeleter>;

  /// Seeded xorshift generator: the same stream on every run and every platform.
  class Noise
  {
  public:
    explicit Noise(uint64_t seed) : state(seed ? seed : 0x9e3779b97f4a7c15ull) {}
    uint64_t next();
    /// Uniform in [0, 1).
    double uniform();
    /// Roughly normal, mean 0, deviation 1 (sum of four uniforms).
    double normal();

  private:
    uint64_t state;
  };

  /// The labels' and title's font, opened from its file so that no font configuration changes the result.
  /// Throws std::runtime_error when DejaVu Sans Bold is not installed.
  class Font
  {
  public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    /// Selects the font at `size` pixels with fixed antialiasing and hinting.
    void use(cairo_t* cr, double size) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
  };

  Surface draw_background(const Font& font);
  /// `frames` frames stacked vertically; `centred` lights the arc from the top instead of the minimum.
  Surface draw_knob_strip(int frames, bool centred);
  Surface draw_switch_strip();

  /// The editor's bitmaps, drawn, in the order of the editor's bitmap table.
  using Drawn = std::vector<Surface>;
  Drawn draw_bitmaps(const Font& font);

  /// The editor as the bitmaps would show it: background, then knobs and switches at their rectangles.
  /// Value texts in the font of the labels at 10 pixels, like the editor's fallback for Verdana.
  Surface draw_preview(const Font& font, const Drawn& bitmaps);

  void write_png(cairo_surface_t* surface, const std::string& path);
}
