// Writes the module's output bytes for a fixed input, state and block sequence: one file per case and
// precision. Built for every platform, so that the files of the Linux, 32-bit and 64-bit Windows modules can
// be compared byte for byte. The input is made with integer steps, additions and multiplications only, so
// every build feeds the same bits.
//   dravelin_output_bytes BUNDLE OUTPUT_FOLDER
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace DravelinParams;

namespace
{
  constexpr int frames = 2064;
  constexpr int max_block = 1024;
  const int blocks[] = {512, 1, 300, 700, 64, 487};

  /// Four channels: two tones from a rotation recurrence plus noise from a linear congruential generator,
  /// loud, then quiet, then at a middle level; the side-chain is the same tones swapped and delayed.
  Channels input()
  {
    Channels in = silence(4, frames);
    // cos and sin of 0.05 and 0.0123 radians, written out so that no library function is involved.
    const double rotations[2][2] = {{0.99875026039496628, 0.049979169270678331},
                                    {0.99992435915425012, 0.012299689875398628}};
    double phase[2][2] = {{1, 0}, {1, 0}};
    uint64_t noise = 12345;
    std::vector<double> tone[2] = {std::vector<double>(frames + 100), std::vector<double>(frames + 100)};
    for(int i = 0; i < frames + 100; ++i)
    {
      for(int t = 0; t < 2; ++t)
      {
        tone[t][static_cast<size_t>(i)] = phase[t][1];
        const double c = phase[t][0] * rotations[t][0] - phase[t][1] * rotations[t][1];
        const double s = phase[t][1] * rotations[t][0] + phase[t][0] * rotations[t][1];
        phase[t][0] = c;
        phase[t][1] = s;
      }
    }
    for(int i = 0; i < frames; ++i)
    {
      const double level = i < frames / 3 ? 0.8 : i < 2 * frames / 3 ? 0.01 : 0.2;
      const auto at = static_cast<size_t>(i);
      for(int c = 0; c < 2; ++c)
      {
        noise = noise * 6364136223846793005u + 1442695040888963407u;
        const double random = static_cast<double>(noise >> 11) * (1.0 / 9007199254740992.0) - 0.5;
        in[static_cast<size_t>(c)][at] = level * (0.7 * tone[c][at] + 0.3 * random);
        in[static_cast<size_t>(c) + 2][at] = (1.0 - level) * 0.5 * tone[1 - c][at + 100];
      }
    }
    return in;
  }

  /// The plain values of the reference settings in one topology.
  std::vector<double> crafted(int switches, bool sidechain_on)
  {
    const double section_values[2][section_size] = {
      {5, 2, 20, -20, 4, -1, 0.2, 0.05, 3},
      {8, 3, 30, -25, 3, -1.5, -0.1, 0.1, 6},
    };
    std::vector<double> values(count);
    values[middle_side] = (switches & 1) != 0;
    values[link_channels] = (switches & 2) != 0;
    values[enable_ch1] = (switches & 4) != 0;
    values[enable_ch2] = (switches & 8) != 0;
    for(int s = 0; s < 2; ++s)
      for(int setting = 0; setting < section_size; ++setting)
        values[static_cast<size_t>(section_first[s] + setting)] = section_values[s][setting];
    values[sidechain] = sidechain_on;
    values[dry_wet_mix] = 0.7;
    return values;
  }

  struct Case
  {
    std::string name;
    int precision;
    int inputs;
    int preset;                 // a factory preset, or -1 for `values`
    std::vector<double> values;
  };

  std::vector<Case> cases()
  {
    std::vector<Case> all;
    for(int precision : {64, 32})
    {
      const std::string bits = std::to_string(precision);
      for(int preset = 0; preset < 3; ++preset)
        all.push_back({"preset" + std::to_string(preset) + "-" + bits, precision, 4, preset, {}});
      for(int switches = 0; switches < 16; ++switches)
        for(bool sidechain_on : {false, true})
          all.push_back({"switches" + std::to_string(switches) + (sidechain_on ? "-sidechain-" : "-") + bits,
                         precision, 4, -1, crafted(switches, sidechain_on)});
      // The side-chain switched on while the host connects only the main pair.
      all.push_back({"stereo-bus-sidechain-" + bits, precision, 2, -1, crafted(12, true)});
    }
    return all;
  }

  std::vector<uint8_t> state_of(const std::vector<double>& values)
  {
    std::vector<uint8_t> state(196, 0);
    for(int index = 0; index < count; ++index)
      put_value(state, index, values[static_cast<size_t>(index)]);
    put_word(state, 0);
    return state;
  }

  /// The outputs, interleaved, in the host's sample format, little-endian as the machine stores them.
  std::vector<uint8_t> output_bytes(const Channels& out, int precision)
  {
    std::vector<uint8_t> bytes;
    for(size_t i = 0; i < out[0].size(); ++i)
      for(const auto& channel : out)
      {
        uint8_t sample[8];
        if(precision == 64)
          std::memcpy(sample, &channel[i], 8);
        else
        {
          const float narrow = static_cast<float>(channel[i]);
          std::memcpy(sample, &narrow, 4);
        }
        bytes.insert(bytes.end(), sample, sample + precision / 8);
      }
    return bytes;
  }
}

int main(int argc, char** argv)
try
{
  if(argc != 3)
  {
    std::fprintf(stderr, "usage: %s BUNDLE OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  Vst3Host::Module module(argv[1]);
  const Channels in = input();
  const std::vector<Case> all = cases();

  // Every instance gets its settings first; the gain curves refill their tables in the background, and
  // silence leaves every filter at rest whichever curve answers.
  std::vector<std::unique_ptr<Vst3Host::Plugin>> plugins;
  Vst3Host::ParameterChanges changes;
  const Channels quiet = silence(4, 64);
  for(const Case& c : all)
  {
    auto plugin = std::make_unique<Vst3Host::Plugin>(module);
    plugin->set_bus_arrangements(c.inputs, 2);
    if(c.preset < 0 && plugin->set_state(state_of(c.values)) != Steinberg::kResultOk)
      throw Vst3Host::HostError("setState refused for " + c.name);
    plugin->setup({44100.0, max_block, c.precision, false});
    plugin->set_active(true);
    changes.clear();
    if(c.preset >= 0)
      changes.add(preset_id, 0, c.preset / 2.0);
    Channels out = silence(2, 64);
    const double* inputs[] = {quiet[0].data(), quiet[1].data(), quiet[2].data(), quiet[3].data()};
    double* outputs[] = {out[0].data(), out[1].data()};
    plugin->process(inputs, outputs, 64, &changes);
    plugins.push_back(std::move(plugin));
  }
  // No VST 3 call tells when a table is ready: wait far longer than a refill takes.
  std::this_thread::sleep_for(std::chrono::seconds(3));

  for(size_t n = 0; n < all.size(); ++n)
  {
    Vst3Host::Plugin& plugin = *plugins[n];
    Channels out = silence(2, frames);
    std::vector<const double*> inputs(static_cast<size_t>(all[n].inputs));
    double* outputs[2];
    int start = 0;
    for(int i = 0; start < frames; ++i)
    {
      const int length = std::min(blocks[static_cast<size_t>(i) % std::size(blocks)], frames - start);
      for(size_t c = 0; c < inputs.size(); ++c)
        inputs[c] = in[c].data() + start;
      for(size_t c = 0; c < 2; ++c)
        outputs[c] = out[c].data() + start;
      plugin.process(inputs.data(), outputs, length);
      start += length;
    }
    const std::vector<uint8_t> bytes = output_bytes(out, all[n].precision);
    std::ofstream file(std::string(argv[2]) + "/" + all[n].name + ".raw", std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if(!file)
      throw Vst3Host::HostError("cannot write into " + std::string(argv[2]));
  }
  std::printf("%zu cases written\n", all.size());
  return 0;
}
catch(const std::exception& error)
{
  std::fprintf(stderr, "dravelin_output_bytes: %s\n", error.what());
  return 1;
}
