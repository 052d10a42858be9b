#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/Dravelin.h"

/// Four input channels (main left, main right, side-chain left, side-chain right) whose levels
/// jump across the thresholds used by the tests, so every section opens and closes.
struct TestSignals
{
  std::array<std::vector<double>, 4> channels;

  explicit TestSignals(int frames, double fs = 44100)
  {
    const double frequencies[4] = {220, 330, 150, 510};
    const int periods[4] = {400, 530, 610, 290};  // samples between level changes
    const double loud[4] = {0.9, 0.6, 0.8, 0.7};
    const double quiet[4] = {0.02, 0.05, 0.01, 0.03};
    for(int c = 0; c < 4; ++c)
    {
      channels[c].resize(static_cast<size_t>(frames));
      for(int i = 0; i < frames; ++i)
      {
        const double level = (i / periods[c]) % 2 == 0 ? loud[c] : quiet[c];
        channels[c][static_cast<size_t>(i)] = level * std::sin(2 * std::numbers::pi * frequencies[c] * i / fs + c);
      }
    }
  }

  int frames() const { return static_cast<int>(channels[0].size()); }
};

using StereoOutput = std::array<std::vector<double>, 2>;

/// Calls `block`(inputs, start, frames) for consecutive blocks of the signals, of the given sizes repeated.
template<class Block>
void for_each_block(const TestSignals& signals, const std::vector<int>& block_sizes, Block block)
{
  int start = 0;
  for(size_t b = 0; start < signals.frames(); ++b)
  {
    const int frames = std::min(block_sizes[b % block_sizes.size()], signals.frames() - start);
    const double* inputs[4];
    for(int c = 0; c < 4; ++c)
      inputs[c] = signals.channels[c].data() + start;
    block(inputs, start, frames);
    start += frames;
  }
}

/// Runs the signals through process_block in blocks of the given sizes, repeated to the end.
inline StereoOutput run_blocks(Dravelin& plug, const TestSignals& signals, const std::vector<int>& block_sizes)
{
  StereoOutput output;
  for(auto& channel : output)
    channel.assign(static_cast<size_t>(signals.frames()), 0.0);
  for_each_block(signals, block_sizes, [&](const double* const* inputs, int start, int frames) {
    double* outputs[2] = {output[0].data() + start, output[1].data() + start};
    plug.process_block(inputs, outputs, frames);
  });
  return output;
}

/// A plain value delivered as the framework does after an edit.
inline void set_value(Dravelin& plug, int index, double value)
{
  plug.get_param(index)->set(value);
  plug.on_param_change(index);
}
