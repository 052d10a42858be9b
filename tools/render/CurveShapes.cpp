// dravelin-curve-shapes: draws what Softness, Color and Quality do to the expander's gain curve,
// computed by the plug-in's own curve (Sonel::GainColoredExpanderFilter), for the README.

#include "filters/GainColoredExpanderFilter.h"
#include "tools/render/Chart.h"
#include "tools/render/Errors.h"
#include "tools/render/OutputFile.h"
#include "tools/HelperLine.h"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

using namespace DravelinRender;

namespace
{
  // Indexed by a shape's position within its figure. The color figure uses all five entries, so a
  // sixth shape needs a sixth colour here, or the index runs past the array.
  constexpr Colour palette[] = {{0.12, 0.40, 0.75}, {0.85, 0.37, 0.05}, {0.30, 0.65, 0.35}, {0.55, 0.20, 0.60},
                                {0.60, 0.60, 0.60}};

  /// One curve: the plug-in's parameter values (softness as the log10 the parameter holds).
  struct Shape
  {
    std::string label;
    double softness_parameter;
    double color;
    double quality;
  };

  // One picture: its file name, joined to the output folder, its texts, and its curves in legend
  // order.
  struct Figure
  {
    const char* file;
    const char* title;
    const char* subtitle;
    // The range is both the x axis and the span gain_series samples; from_db also selects the y
    // range in main.
    double from_db;
    double to_db;
    std::vector<Shape> shapes;
  };

  /// Gain in dB against the detection level relative to the threshold; a gain at or below 0 (a
  /// negative color outweighing the curve) leaves a gap.
  Series gain_series(const Shape& shape, const Colour& colour, double from_db, double to_db, double ratio)
  {
    // Each curve gets a new filter, so no setting carries over from the one before.
    Sonel::GainColoredExpanderFilter<double> curve(1, 16, 1);
    curve.set_ratio(ratio);
    curve.set_softness(std::pow(10.0, shape.softness_parameter));
    curve.set_color(shape.color);
    curve.set_quality(shape.quality);
    Series series{shape.label, colour, {}, {}, 2.0, false};
    // 1200 steps make 1201 points, both ends included. Over -4 to 4 dB a step is 8 / 1200 = 0.0067
    // dB, so even the 0.02 dB knee spans about three steps.
    constexpr int points = 1200;
    for(int n = 0; n <= points; ++n)
    {
      // Multiplying by n before dividing keeps the arithmetic in double; n / points on its own
      // would be an integer division, 0 for each n below 1200.
      const double level = from_db + (to_db - from_db) * n / points;
      // The level goes in as a power ratio (-20 dB becomes 0.01), while the result is read as an
      // amplitude factor, hence 20 in the logarithm below: a gain of 0.5 is drawn at -6.02 dB.
      const double gain = curve.compute_gain(std::pow(10.0, level / 10.0));
      series.x.push_back(level);
      series.y.push_back(gain > 0.0 ? 20.0 * std::log10(gain) : std::nan(""));
    }
    return series;
  }
}

int main(int argc, char** argv)
{
  const DravelinTools::HelperProgram program{
      "dravelin-curve-shapes", "OUTPUT_FOLDER",
      "Draws what Softness, Color and Quality do to the plug-in's gain curve into\n"
      "OUTPUT_FOLDER/curve-softness.png, curve-color.png and curve-quality.png (the README's pictures).\n"};
  const DravelinTools::HelperLine line = DravelinTools::parse_helper_line(argc, argv, program);
  DravelinTools::expect_files(program, line, 1);
  const std::string folder = line.files[0];
  if(!std::filesystem::is_directory(folder))
  {
    std::fprintf(stderr, "%s: error: \"%s\" is not a folder\n", program.name, folder.c_str());
    return 1;
  }
  // The subtitles below state this ratio in words, so the two must change together.
  constexpr double ratio = 2.0;
  // The numbers after each label are softness, color and quality. Labels and subtitles repeat them
  // by hand, with derived widths: Quality 0.05 gives 1/sqrt(0.05) = 4.47, labelled 4.5 dB.
  const std::vector<Figure> figures = {
      {"curve-softness.png", "Softness: how round the knee is",
       "Ratio 2, Color 0; the knee is about 2 x 10^(Softness/2) dB wide", -4.0, 4.0,
       {{"Softness -4 (0.02 dB)", -4.0, 0.0, 0.1},
        {"Softness -2 (0.2 dB, default)", -2.0, 0.0, 0.1},
        {"Softness -1 (0.6 dB)", -1.0, 0.0, 0.1},
        {"Softness 0 (2 dB)", 0.0, 0.0, 0.1}}},
      {"curve-color.png", "Color: a lift or dip of the gain around the threshold",
       "Ratio 2, Softness -2, Quality 0.1", -20.0, 10.0,
       {{"Color 0.5", -2.0, 0.5, 0.1},
        {"Color 0.25", -2.0, 0.25, 0.1},
        {"Color 0 (default)", -2.0, 0.0, 0.1},
        {"Color -0.25", -2.0, -0.25, 0.1},
        {"Color -0.5", -2.0, -0.5, 0.1}}},
      {"curve-quality.png", "Quality: how narrow the color's bell is",
       "Ratio 2, Softness -2, Color 0.5; the bell falls to 1/e at 1/sqrt(Quality) dB from the threshold",
       -20.0, 10.0,
       {{"Quality 0.01 (10 dB)", -2.0, 0.5, 0.01},
        {"Quality 0.05 (4.5 dB)", -2.0, 0.5, 0.05},
        {"Quality 0.1 (3.2 dB, default)", -2.0, 0.5, 0.1},
        {"Quality 0.2 (2.2 dB)", -2.0, 0.5, 0.2}}},
  };
  try
  {
    for(const Figure& figure : figures)
    {
      Panel panel;
      panel.y_label = "Gain (dB)";
      // The softness figure starts at -4 dB and gets -5 to 1 dB; the other two start at -20 dB and
      // get -21 to 5 dB.
      panel.y_min = figure.from_db < -10.0 ? -21.0 : -5.0;
      panel.y_max = figure.from_db < -10.0 ? 5.0 : 1.0;
      for(size_t s = 0; s < figure.shapes.size(); ++s)
      {
        panel.series.push_back(gain_series(figure.shapes[s], palette[s], figure.from_db, figure.to_db, ratio));
      }
      Chart chart;
      chart.title = figure.title;
      chart.subtitle = figure.subtitle;
      chart.x_label = "Detection level relative to the threshold (dB)";
      chart.x_min = figure.from_db;
      chart.x_max = figure.to_db;
      chart.width = 900;
      chart.height = 380;
      chart.panels = {panel};
      const std::string path = folder + "/" + figure.file;
      // Each picture is committed before the next is drawn. If drawing or writing throws, this
      // one's commit is not reached, but earlier pictures have already been committed.
      PendingFile file(path);
      file.write_all(draw_png(chart));
      file.commit();
    }
    // Must stay after the loop, since no drawing may follow it.
    release_drawing_caches();
  }
  catch(const std::exception& error)
  {
    std::fprintf(stderr, "dravelin-curve-shapes: error: %s\n", error.what());
    return 1;
  }
  return 0;
}
