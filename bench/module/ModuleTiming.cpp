// Time per stereo frame of a built module, through VST 3 as a host drives it: the same input, settings and
// blocks on every platform, so that the Linux and the Windows modules (under wine) can be set side by side.
//   dravelin_module_timing BUNDLE [SECONDS_OF_AUDIO]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/DravelinIds.h"
#include "plugin/DravelinParams.h"
#include "tools/hostlib/Vst3Host.h"

namespace
{
  constexpr int block = 512;
  constexpr double rate = 44100;

  /// A stereo signal with a side-chain: noise from a linear congruential generator in loud and quiet
  /// stretches, so that the expander opens and closes.
  std::vector<std::vector<double>> input(int frames)
  {
    std::vector<std::vector<double>> in(4, std::vector<double>(static_cast<size_t>(frames)));
    uint64_t state = 1;
    for(int i = 0; i < frames; ++i)
    {
      const double level = (i / 11025) % 2 == 0 ? 0.5 : 0.005;
      for(auto& channel : in)
      {
        state = state * 6364136223846793005u + 1442695040888963407u;
        channel[static_cast<size_t>(i)] = level * (static_cast<double>(state >> 11) * 0x1p-53 - 0.5);
      }
    }
    return in;
  }

  /// Best of several passes over the input, in nanoseconds per frame.
  double time_per_frame(Vst3Host::Module& module, int precision, int inputs,
                        const std::vector<std::vector<double>>& in)
  {
    Vst3Host::Plugin plugin(module);
    plugin.set_bus_arrangements(inputs, 2);
    plugin.setup({rate, block, precision, false});
    plugin.set_active(true);
    Vst3Host::ParameterChanges changes;
    // "Serial compression" with both thresholds at -30 dB and the whole wet signal.
    changes.add(DravelinIds::preset_param_id, 0, 0.0);
    for(int index : {DravelinParams::threshold_ch1, DravelinParams::threshold_ch2})
      changes.add(static_cast<Vst3Host::ParamID>(index), 0, plugin.plain_to_normalized(index, -30));
    changes.add(DravelinParams::dry_wet_mix, 0, 1.0);
    changes.add(DravelinParams::sidechain, 0, inputs == 4 ? 1.0 : 0.0);
    std::vector<std::vector<double>> out(2, std::vector<double>(block));
    const double* in_pointers[4] = {};
    double* out_pointers[2] = {out[0].data(), out[1].data()};
    in_pointers[0] = in[0].data();
    in_pointers[1] = in[1].data();
    plugin.process(in_pointers, out_pointers, block, &changes);
    // The gain tables refill in the background; until they are done blocks take the slower direct path.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const int frames = static_cast<int>(in[0].size());
    double best = 1e30;
    for(int pass = 0; pass < 5; ++pass)
    {
      const auto start = std::chrono::steady_clock::now();
      for(int at = 0; at + block <= frames; at += block)
      {
        for(int c = 0; c < 4; ++c)
          in_pointers[c] = in[static_cast<size_t>(c)].data() + at;
        plugin.process(in_pointers, out_pointers, block);
      }
      const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
      best = std::min(best, elapsed.count() / (frames / block * block));
    }
    return best;
  }
}

int main(int argc, char** argv)
try
{
  if(argc < 2)
  {
    std::fprintf(stderr, "usage: %s BUNDLE [SECONDS_OF_AUDIO]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10;
  Vst3Host::Module module(argv[1]);
  const auto in = input(static_cast<int>(seconds * rate));
  for(int inputs : {2, 4})
    for(int precision : {32, 64})
      std::printf("%d in, %d-bit samples: %.1f ns per stereo frame\n", inputs, precision,
                  time_per_frame(module, precision, inputs, in));
  return 0;
}
catch(const std::exception& error)
{
  std::fprintf(stderr, "dravelin_module_timing: %s\n", error.what());
  return 1;
}
