// Cost of one stereo frame through process_block, per topology and block size.

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugin/Dravelin.h"

using namespace DravelinParams;

namespace
{
  // Each case builds a plug-in, applies its settings, waits for the gain tables and then times the
  // same input block over and over. The topology only decides which switches are set; levels,
  // signal and mix are the same throughout, so differences between cases come from routing and
  // enabled sections.
  enum class Topology { left_right, middle_side, linked, sections_off };

  // The value is stored first because on_param_change receives only the index.
  void set_value(Dravelin& plug, int index, double value)
  {
    plug.get_param(index)->set(value);
    plug.on_param_change(index);
  }

  void process_block(benchmark::State& state, Topology topology)
  {
    const int frames = static_cast<int>(state.range(0));
    Dravelin plug;
    set_value(plug, dry_wet_mix, 1);
    set_value(plug, threshold_ch1, -20);
    set_value(plug, threshold_ch2, -20);
    // Comparisons become 0 or 1; left_right is the case that leaves both this and the link switch
    // at 0.
    set_value(plug, middle_side, topology == Topology::middle_side);
    set_value(plug, link_channels, topology == Topology::linked);
    set_value(plug, enable_ch1, topology != Topology::sections_off);
    set_value(plug, enable_ch2, topology != Topology::sections_off);
    // Must follow the last setting, or a table refill could still be running during the timed
    // loop.
    plug.wait_for_gain_tables();

    std::array<std::vector<double>, 4> in;
    for(size_t c = 0; c < in.size(); ++c)
    {
      in[c].resize(static_cast<size_t>(frames));
      // Channels get 200, 250, 300 and 350 Hz, peaking at 0.5.
      for(int i = 0; i < frames; ++i)
        in[c][static_cast<size_t>(i)] = 0.5 * std::sin(2 * std::numbers::pi * (200.0 + 50 * c) * i / 44100);
    }
    std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    const double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[2] = {left.data(), right.data()};

    for(auto _ : state)
    {
      plug.process_block(inputs, outputs, frames);
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
      benchmark::ClobberMemory();
    }
    // Inverted rate, so seconds per frame: 512 frames in 5.12 us per iteration gives 10 ns.
    state.counters["time_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}

BENCHMARK_CAPTURE(process_block, left_right, Topology::left_right)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(process_block, middle_side, Topology::middle_side)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(process_block, linked, Topology::linked)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(process_block, sections_off, Topology::sections_off)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
