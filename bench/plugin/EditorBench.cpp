// Cost of the editor's frames, offscreen: the whole editor, and the frame after one knob moved.

#include <benchmark/benchmark.h>

#include "framework/IGraphics.h"
#include "plugin/Dravelin.h"

using namespace DravelinParams;

namespace
{
  void full_frame(benchmark::State& state)
  {
    Dravelin plug;
    IGraphics& graphics = *plug.get_graphics();
    graphics.open();
    graphics.draw_all();  // decodes the bitmaps and loads the font
    for(auto _ : state)
      benchmark::DoNotOptimize(graphics.draw_all().data());
  }
  BENCHMARK(full_frame)->Unit(benchmark::kMicrosecond);

  /// A text knob moves each frame: its rectangle is redrawn with a new value text.
  void one_knob_changed(benchmark::State& state)
  {
    Dravelin plug;
    IGraphics& graphics = *plug.get_graphics();
    graphics.open();
    graphics.draw_all();
    IParam& rms = *plug.get_param(rms_ch1);
    int step = 0;
    for(auto _ : state)
    {
      rms.set_normalized((step++ % 100) / 100.0);
      benchmark::DoNotOptimize(graphics.draw_dirty().size());
    }
  }
  BENCHMARK(one_knob_changed)->Unit(benchmark::kMicrosecond);

  /// The timer's frame when nothing changed: every parameter read, nothing drawn.
  void idle_frame(benchmark::State& state)
  {
    Dravelin plug;
    IGraphics& graphics = *plug.get_graphics();
    graphics.open();
    graphics.draw_all();
    for(auto _ : state)
      benchmark::DoNotOptimize(graphics.draw_dirty().size());
  }
  BENCHMARK(idle_frame)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
