// Line charts drawn with cairo into PNG bytes.
#pragma once

#include <string>
#include <vector>

namespace DravelinRender
{
  struct Colour
  {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
  };

  /// The least and the greatest value of data in columns of equal width over the chart's x range,
  /// gathered value by value (NaN where a column got none).
  struct Band
  {
    std::vector<double> low;
    std::vector<double> high;

    Band() = default;
    explicit Band(size_t columns);
    size_t columns() const { return low.size(); }
    /// Counts `value` in columns `first` to `last` (both included).
    void add(size_t first, size_t last, double value);
  };

  /// One line; a NaN in `y` breaks it. With a `band`, x and y are unused: each pixel column is filled
  /// from the least to the greatest value of the band's columns under it (joined to its neighbour), so
  /// nothing drawn lies outside the data.
  struct Series
  {
    std::string label; // empty: not in the legend; '\n' starts a further line
    Colour colour;
    std::vector<double> x;
    std::vector<double> y;
    double width = 1.5;
    bool dashed = false;
    Band band{};
  };

  /// A dashed vertical line across a panel at `x`, its label at the top beside it.
  struct Mark
  {
    double x = 0.0;
    Colour colour;
    std::string label;
  };

  /// One plot area; the panels of a chart share its x axis and are stacked top to bottom.
  struct Panel
  {
    std::string y_label;
    double y_min = 0.0;
    double y_max = 1.0;
    double height_weight = 1.0;
    std::vector<Series> series; // the legend stands beside the panel, right of the data
    std::vector<Mark> marks;    // drawn under the series, labels one below the other
  };

  struct Chart
  {
    std::string title;
    std::string subtitle;
    std::string x_label;
    double x_min = 0.0;
    double x_max = 1.0;
    int width = 1000;
    int height = 600; // ignored with equal_scales
    /// One panel whose decibels on both axes take the same length: the height follows the width.
    bool equal_scales = false;
    std::vector<Panel> panels;
  };

  /// Draws `chart` and returns the PNG file's bytes; throws RenderError if cairo fails.
  std::vector<unsigned char> draw_png(const Chart& chart);
  /// A PNG of `width` x `height` opaque pixels 0xAARRGGBB.
  std::vector<unsigned char> encode_png(int width, int height, const std::vector<uint32_t>& pixels);

  /// Frees cairo's and fontconfig's process-wide caches (so leak checkers see a clean exit); call once,
  /// after the last drawing.
  void release_drawing_caches();

  /// Tick spacing of 1, 2 or 5 times a power of ten giving about `target` intervals over `span`.
  double nice_step(double span, int target);
}
