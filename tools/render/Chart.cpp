/*
 * Draws charts with cairo and returns them as PNG bytes in memory. draw_png first measures text on
 * a scratch surface to fix the header height and legend width, then stacks the panels by weight
 * and hands each a box. draw_panel paints in layers: background, grid, marks, series, frame, axis
 * title and legend. The helpers share the cairo context, so the font, size, colour or dash set
 * last applies to whatever is drawn next. Band condenses many values into a low and a high per
 * column, and encode_png writes finished pixels through the same byte collector.
 */
#include "tools/render/Chart.h"

#include "tools/render/Errors.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace DravelinRender
{
  namespace
  {
    // Distances are in pixels. The left margin holds the turned axis title and the tick labels,
    // which end 8 pixels before the plot.
    constexpr double margin_left = 78.0;
    constexpr double margin_right = 24.0;
    // Holds the tick labels 18 pixels below the last panel and the x title 14 pixels above the
    // image's edge.
    constexpr double margin_bottom = 56.0;
    constexpr double panel_gap = 18.0;
    constexpr const char* font = "DejaVu Sans";

    // A rectangle in image pixels, with y growing downwards; data values grow upwards, so the
    // mappings below flip them.
    struct Box
    {
      double left, top, width, height;
    };

    void set_colour(cairo_t* cr, const Colour& colour, double alpha = 1.0)
    {
      cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, alpha);
    }

    // Measures with the font and size currently set, so these must be chosen first. The advance is
    // used rather than the inked width, so trailing spaces count.
    double text_width(cairo_t* cr, const std::string& text)
    {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, text.c_str(), &extents);
      return extents.x_advance;
    }

    // `align` is the share of the text that lies left of x: 0 starts there, 0.5 centres, 1 ends
    // there. Text 40 wide at x = 100 with align 1 starts at 60. y is the baseline.
    void show_text(cairo_t* cr, const std::string& text, double x, double y, double align)
    {
      cairo_move_to(cr, x - align * text_width(cr, text), y);
      cairo_show_text(cr, text.c_str());
    }

    std::string tick_text(double value, double step)
    {
      // Adding steps repeatedly can leave a tiny remainder instead of zero, which could print as
      // "-0.0".
      if(std::abs(value) < step * 1e-6)
      {
        value = 0.0;
      }
      // Uses as many decimals as the step needs: 0.05 gives ceil(1.30) = 2, and 0.2 gives
      // ceil(0.70) = 1. The small subtraction keeps a step of 0.1 at one decimal if the logarithm
      // comes out slightly above 1.
      const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
      char text[32];
      std::snprintf(text, sizeof(text), "%.*f", decimals, value);
      return text;
    }

    // Maps data to the box linearly, so both ranges must be wider than zero. If x and y differ in
    // length, the extra values are ignored.
    void draw_series(cairo_t* cr, const Series& series, const Box& box, double x_min, double x_max, double y_min,
                     double y_max)
    {
      auto px = [&](double x) { return box.left + (x - x_min) / (x_max - x_min) * box.width; };
      auto py = [&](double y) { return box.top + (y_max - y) / (y_max - y_min) * box.height; };
      set_colour(cr, series.colour);
      cairo_set_line_width(cr, series.width);
      if(series.dashed)
      {
        const double dashes[] = {6.0, 4.0};
        cairo_set_dash(cr, dashes, 2, 0.0);
      }
      bool drawing = false;
      for(size_t i = 0; i < series.x.size() && i < series.y.size(); ++i)
      {
        // A value that is not finite breaks the line: the next good point starts a new stretch
        // instead of being joined across the gap.
        if(!std::isfinite(series.y[i]) || !std::isfinite(series.x[i]))
        {
          drawing = false;
          continue;
        }
        // Far outside values would upset cairo's fixed-point coordinates; the clip hides them anyway.
        const double y = std::clamp(series.y[i], y_min - (y_max - y_min), y_max + (y_max - y_min));
        if(drawing)
          cairo_line_to(cr, px(series.x[i]), py(y));
        else
          cairo_move_to(cr, px(series.x[i]), py(y));
        drawing = true;
      }
      cairo_stroke(cr);
      // The dash pattern stays in the context after a stroke, so it is cleared for the lines drawn
      // next.
      cairo_set_dash(cr, nullptr, 0, 0.0);
    }

    /// The band as columns of pixels, each at least the series' width high where the data are flat.
    void draw_band(cairo_t* cr, const Series& series, const Box& box, double y_min, double y_max)
    {
      // Clamping to the axis range keeps the rectangles within the box's height, however far the
      // data go.
      auto py = [&](double y) { return box.top + (y_max - std::clamp(y, y_min, y_max)) / (y_max - y_min) * box.height; };
      set_colour(cr, series.colour);
      const Band& band = series.band;
      const auto pixels = static_cast<size_t>(std::ceil(box.width));
      const size_t columns = band.columns();
      double previous_low = std::nan("");
      double previous_high = std::nan("");
      for(size_t p = 0; p < pixels && columns > 0; ++p)
      {
        const size_t first = p * columns / pixels;
        // Each pixel covers at least one column. With 1000 columns on 400 pixels, pixel 1 takes
        // columns 2 to 4; with 100 columns on 400 pixels, pixels 4 to 7 all show column 1.
        const size_t last = std::max(first + 1, (p + 1) * columns / pixels);
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        for(size_t c = first; c < last && c < columns; ++c)
        {
          if(std::isfinite(band.low[c]))
          {
            low = std::min(low, band.low[c]);
            high = std::max(high, band.high[c]);
          }
        }
        // True when no column under this pixel held data, since low is then still +infinity and
        // high -infinity. The NaNs make the comparisons for the next pixel false, so nothing is
        // joined across the gap.
        if(!(low <= high))
        {
          previous_low = previous_high = std::nan("");
          continue;
        }
        // A step from the previous column is drawn as part of this one, up to the neighbour's nearest value.
        const double joined_low = previous_high < low ? previous_high : low;
        // After a pixel spanning 2 to 3, one spanning 5 to 6 is drawn from 3 to 6, which leaves no
        // hole between them. The unjoined values are remembered, so a step does not spread into
        // later pixels.
        const double joined_high = previous_low > high ? previous_low : high;
        previous_low = low;
        previous_high = high;
        double top = py(joined_high);
        double bottom = py(joined_low);
        // Without a minimum height, flat data would give a rectangle of no height and vanish; it
        // is widened evenly around its middle.
        if(bottom - top < series.width)
        {
          const double middle = 0.5 * (top + bottom);
          top = middle - 0.5 * series.width;
          bottom = middle + 0.5 * series.width;
        }
        cairo_rectangle(cr, box.left + static_cast<double>(p), top, 1.0, bottom - top);
      }
      // The rectangles are gathered in one path and filled together. The last may reach past a box
      // of fractional width, where draw_panel's clip cuts it.
      cairo_fill(cr);
    }

    // A trailing newline yields an empty last line, and empty text yields one empty line. That is
    // why the legend code tests for an empty label before calling this.
    std::vector<std::string> label_lines(const std::string& label)
    {
      std::vector<std::string> lines;
      for(size_t start = 0; start <= label.size();)
      {
        const size_t end = std::min(label.find('\n', start), label.size());
        lines.push_back(label.substr(start, end - start));
        start = end + 1;
      }
      return lines;
    }

    constexpr double legend_font = 12.0;
    constexpr double legend_row = 16.0;
    constexpr double legend_gap = 6.0;   // between entries
    constexpr double legend_sample = 24.0;
    // Leaves 10 pixels between the end of the line sample and the text.
    constexpr double legend_text_left = 34.0;

    // Must use the same font size as draw_legend, or the reserved room would not match the text. A
    // widest line of 100 gives 100 + 34 + 8 = 142; without labels the result is 0 and no room is
    // kept.
    double legend_width(cairo_t* cr, const Panel& panel)
    {
      cairo_set_font_size(cr, legend_font);
      double widest = 0.0;
      for(const Series& series : panel.series)
      {
        for(const std::string& line : series.label.empty() ? std::vector<std::string>{} : label_lines(series.label))
        {
          widest = std::max(widest, text_width(cr, line));
        }
      }
      return widest > 0.0 ? widest + legend_text_left + 8.0 : 0.0;
    }

    /// The legend beside the panel, top-aligned with it, from `left`.
    void draw_legend(cairo_t* cr, const Panel& panel, double left, double top)
    {
      cairo_set_font_size(cr, legend_font);
      double y = top + 4.0;
      for(const Series& series : panel.series)
      {
        if(series.label.empty())
        {
          continue;
        }
        const std::vector<std::string> lines = label_lines(series.label);
        // A copy with two level points lets draw_series show the entry in its own colour, width
        // and dashes. A band series gets a plain line too, as draw_series ignores the band.
        Series sample = series;
        sample.x = {0.0, 1.0};
        sample.y = {0.5, 0.5};
        draw_series(cr, sample, Box{left, y + legend_row / 2.0 - 1.0, legend_sample, 2.0}, 0.0, 1.0, 0.0, 1.0);
        for(size_t i = 0; i < lines.size(); ++i)
        {
          cairo_set_source_rgb(cr, i == 0 ? 0.15 : 0.35, i == 0 ? 0.15 : 0.35, i == 0 ? 0.15 : 0.35);
          show_text(cr, lines[i], left + legend_text_left, y + legend_row / 2.0 + 4.0, 0.0);
          // Moves down per line, so the sample drawn before the loop stands beside the first line
          // of the label.
          y += legend_row;
        }
        y += legend_gap;
      }
    }

    // The x range comes from the chart and is shared, while each panel has its own y range.
    // `bottom` marks the last panel, which alone carries the x tick labels.
    void draw_panel(cairo_t* cr, const Chart& chart, const Panel& panel, const Box& box, bool bottom)
    {
      cairo_rectangle(cr, box.left, box.top, box.width, box.height);
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
      cairo_fill(cr);

      // Grid and tick labels.
      cairo_set_font_size(cr, 12.0);
      cairo_set_line_width(cr, 1.0);
      // Asks for about one line every 90 pixels, or 50 with equal scales, and at least two. A plot
      // 720 wide has a target of 8; a span of 100 then gives 12.5, which nice_step raises to 20.
      const double x_step = nice_step(chart.x_max - chart.x_min,
                                      std::max(2, static_cast<int>(box.width / (chart.equal_scales ? 50.0 : 90.0))));
      // Equal scales get equal grid squares.
      const double y_step = chart.equal_scales
                                ? x_step
                                : nice_step(panel.y_max - panel.y_min, std::max(2, static_cast<int>(box.height / 32.0)));
      // Starts at the first multiple of the step inside the range: from -7 with step 5 that is -5.
      // The small allowance keeps a line at y_max even when the repeated additions have drifted
      // slightly above it.
      for(double y = std::ceil(panel.y_min / y_step) * y_step; y <= panel.y_max + y_step * 1e-9; y += y_step)
      {
        // The half pixel puts a line of width 1 on one row of pixels instead of blurring it over
        // two.
        const double py = std::round(box.top + (panel.y_max - y) / (panel.y_max - panel.y_min) * box.height) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, box.left, py);
        cairo_line_to(cr, box.left + box.width, py);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        show_text(cr, tick_text(y, y_step), box.left - 8.0, py + 4.0, 1.0);
      }
      for(double x = std::ceil(chart.x_min / x_step) * x_step; x <= chart.x_max + x_step * 1e-9; x += x_step)
      {
        const double px = std::round(box.left + (x - chart.x_min) / (chart.x_max - chart.x_min) * box.width) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, px, box.top);
        cairo_line_to(cr, px, box.top + box.height);
        cairo_stroke(cr);
        if(bottom)
        {
          cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
          show_text(cr, tick_text(x, x_step), px, box.top + box.height + 18.0, 0.5);
        }
      }

      // The save and its restore limit the clip to marks and series; the frame, axis title and
      // legend reach the box's edge or lie outside it.
      cairo_save(cr);
      cairo_rectangle(cr, box.left, box.top, box.width, box.height);
      cairo_clip(cr);
      cairo_set_font_size(cr, 11.0);
      for(size_t m = 0; m < panel.marks.size(); ++m)
      {
        const Mark& mark = panel.marks[m];
        // A mark is drawn as a dashed series of two points that spans the full height of the
        // panel.
        draw_series(cr, Series{"", mark.colour, {mark.x, mark.x}, {panel.y_min, panel.y_max}, 1.0, true}, box, chart.x_min,
                    chart.x_max, panel.y_min, panel.y_max);
        // Beside the line, on the side with more room.
        const double px = box.left + (mark.x - chart.x_min) / (chart.x_max - chart.x_min) * box.width;
        const bool left = px > box.left + box.width / 2.0;
        set_colour(cr, mark.colour);
        // Each label sits 14 pixels below the previous one, so marks close together do not print
        // over each other.
        show_text(cr, mark.label, left ? px - 4.0 : px + 4.0, box.top + 14.0 + 14.0 * static_cast<double>(m),
                  left ? 1.0 : 0.0);
      }
      // Drawn after the marks, so the data lie on top of them. A series with band columns is drawn
      // as a band and its x and y are not used.
      for(const Series& series : panel.series)
      {
        if(series.band.columns() > 0)
          draw_band(cr, series, box, panel.y_min, panel.y_max);
        else
          draw_series(cr, series, box, chart.x_min, chart.x_max, panel.y_min, panel.y_max);
      }
      cairo_restore(cr);

      // Drawn after the series so that they do not cover it; the half-pixel inset keeps the whole
      // stroke inside the box.
      cairo_rectangle(cr, box.left + 0.5, box.top + 0.5, box.width - 1.0, box.height - 1.0);
      cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);

      // Axis title, turned to read upwards.
      cairo_save(cr);
      cairo_set_font_size(cr, 13.0);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      // The origin moves first and the turn follows, so the title rotates about the panel's middle
      // and the centred text runs along its height.
      cairo_translate(cr, 22.0, box.top + box.height / 2.0);
      cairo_rotate(cr, -M_PI / 2.0);
      show_text(cr, panel.y_label, 0.0, 0.0, 0.5);
      cairo_restore(cr);

      // The 14 pixels here must match the 14 that draw_png adds to the right margin for the
      // legend.
      draw_legend(cr, panel, box.left + box.width + 14.0, box.top);
    }

    /// Breaks `text` after ", " so that each line fits `width`.
    std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double width)
    {
      // Measured in the current font, so the caller sets the size beforehand. The separator stays
      // at the end of its piece: "a, b, c" splits into "a, ", "b, " and "c".
      std::vector<std::string> lines;
      std::string line;
      size_t start = 0;
      while(start < text.size())
      {
        size_t end = text.find(", ", start);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string piece = text.substr(start, end - start);
        // An empty line is not broken, so a piece wider than the limit gets a line of its own
        // instead of looping or being lost.
        if(!line.empty() && text_width(cr, line + piece) > width)
        {
          lines.push_back(line);
          line.clear();
        }
        line += piece;
        start = end;
      }
      if(!line.empty())
      {
        lines.push_back(line);
      }
      return lines;
    }

    // Cairo hands over the PNG in pieces; `closure` is the vector that gathers them in order.
    cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length)
    {
      auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
      bytes->insert(bytes->end(), data, data + length);
      return CAIRO_STATUS_SUCCESS;
    }
  }

  // NaN means that a column has no values yet; draw_band leaves a gap there.
  Band::Band(size_t columns)
    : low(columns, std::nan("")), high(columns, std::nan(""))
  {
  }

  // `last` is included, and columns past the end are ignored. A column holding 2 to 3 that
  // receives 5 then holds 2 to 5. Low and high are set together, so testing one of them is enough
  // to know whether a column has data.
  void Band::add(size_t first, size_t last, double value)
  {
    if(!std::isfinite(value))
    {
      return;
    }
    for(size_t c = first; c <= last && c < low.size(); ++c)
    {
      low[c] = std::isfinite(low[c]) ? std::min(low[c], value) : value;
      high[c] = std::isfinite(high[c]) ? std::max(high[c], value) : value;
    }
  }

  // Call this when no cairo objects are left alive, as it frees data they share. Cairo goes first
  // because its font caches hold fontconfig objects.
  void release_drawing_caches()
  {
    cairo_debug_reset_static_data();
    FcFini();
  }

  double nice_step(double span, int target)
  {
    // Written as a negation so that a NaN span is caught as well as zero and negative ones.
    if(!(span > 0.0) || target < 1)
    {
      return 1.0;
    }
    const double raw = span / target;
    // The power of ten at or below the raw step, so one of 1, 2, 5 or 10 times it is large enough.
    // A span of 7 with target 4 gives 1.75 and the result 2; a raw step of 7 gives 10.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for(double factor : {1.0, 2.0, 5.0})
    {
      if(factor * power >= raw)
      {
        return factor * power;
      }
    }
    return 10.0 * power;
  }

  std::vector<unsigned char> draw_png(const Chart& chart)
  {
    // Text is measured first: the header's height and the legends' width decide the layout.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> scratch(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy);
    // A context is needed just to measure; its font must match the one used for drawing below, or
    // the layout would not fit the text.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> measuring(cairo_create(scratch.get()), cairo_destroy);
    cairo_select_font_face(measuring.get(), font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double legend = 0.0;
    for(const Panel& panel : chart.panels)
    {
      legend = std::max(legend, legend_width(measuring.get(), panel));
    }
    // The widest legend sets the margin for every panel, so their x axes line up. With a legend of
    // 142 the margin is 24 + 142 + 14 = 180, and an image 1000 wide keeps 742 for the plot.
    const double right = margin_right + (legend > 0.0 ? legend + 14.0 : 0.0);
    const double plot_width = chart.width - margin_left - right;
    // The subtitle is drawn at this size too, so the lines wrapped here fit when they are shown.
    cairo_set_font_size(measuring.get(), 12.0);
    const std::vector<std::string> subtitle =
        chart.subtitle.empty() ? std::vector<std::string>{} : wrap(measuring.get(), chart.subtitle, chart.width - margin_left - margin_right);
    // A title and two subtitle lines give 16 + 22 + 32 + 2 + 8 = 80. The drawing code below steps
    // by the same 22 and 16.
    const double header = 16.0 + (chart.title.empty() ? 0.0 : 22.0) + 16.0 * static_cast<double>(subtitle.size()) +
                          (subtitle.empty() ? 0.0 : 2.0) + 8.0;

    int height = chart.height;
    // With a single panel the requested height is replaced so that one unit is equally long on
    // both axes: a plot 800 wide with x spanning 20 and y spanning 5 becomes 200 high.
    if(chart.equal_scales && chart.panels.size() == 1)
    {
      const Panel& panel = chart.panels.front();
      const double plot_height = plot_width * (panel.y_max - panel.y_min) / (chart.x_max - chart.x_min);
      height = static_cast<int>(std::ceil(header + plot_height + margin_bottom));
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, chart.width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_source_rgb(cr, 0.965, 0.965, 0.96);
    cairo_paint(cr);

    double top = 16.0;
    if(!chart.title.empty())
    {
      cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      cairo_set_font_size(cr, 16.0);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, chart.title, margin_left, top + 14.0, 0.0);
      cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      top += 22.0;
    }
    cairo_set_font_size(cr, 12.0);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    for(const std::string& line : subtitle)
    {
      show_text(cr, line, margin_left, top + 12.0, 0.0);
      top += 16.0;
    }
    top = header;

    double total_weight = 0.0;
    for(const Panel& panel : chart.panels)
    {
      total_weight += panel.height_weight;
    }
    const double available = height - top - margin_bottom - panel_gap * static_cast<double>(chart.panels.size() - 1);
    for(size_t i = 0; i < chart.panels.size(); ++i)
    {
      // Two panels of weights 2 and 1 sharing 600 pixels get 400 and 200. Rounding down keeps the
      // panel tops on whole pixels and leaves the remainder at the bottom.
      const double panel_height = std::floor(available * chart.panels[i].height_weight / total_weight);
      draw_panel(cr, chart, chart.panels[i], Box{margin_left, top, plot_width, panel_height},
                 i + 1 == chart.panels.size());
      top += panel_height + panel_gap;
    }

    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show_text(cr, chart.x_label, margin_left + plot_width / 2.0, height - 14.0, 0.5);

    std::vector<unsigned char> bytes;
    // Finishes pending drawing before the surface's pixels are read.
    cairo_surface_flush(surface.get());
    // A cairo context keeps its first error and ignores later drawing, so one check here covers
    // the calls made on it above.
    if(cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
       cairo_surface_write_to_png_stream(surface.get(), append_bytes, &bytes) != CAIRO_STATUS_SUCCESS)
    {
      throw RenderError(std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr)));
    }
    return bytes;
  }

  // Turns finished pixels into a PNG without drawing. They are expected row by row from the top,
  // without padding, and an empty picture or a count other than width times height is refused.
  std::vector<unsigned char> encode_png(int width, int height, const std::vector<uint32_t>& pixels)
  {
    // 0xAARRGGBB pixels are cairo's RGB24 layout (top byte unused): written as an 8-bit RGB PNG.
    if(width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    {
      throw RenderError("no picture to write");
    }
    // The surface uses the vector's memory directly instead of copying it, so `pixels` must
    // outlive it. The const_cast serves cairo's signature; nothing is drawn on this surface. A row
    // is width * 4 bytes.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels.data())),
                                            CAIRO_FORMAT_RGB24, width, height, width * 4),
        cairo_surface_destroy);
    std::vector<unsigned char> bytes;
    if(cairo_surface_write_to_png_stream(surface.get(), append_bytes, &bytes) != CAIRO_STATUS_SUCCESS)
    {
      throw RenderError("writing the picture failed");
    }
    return bytes;
  }
}
