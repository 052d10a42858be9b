// Writes the module's output bytes for the fixed cases (OutputCases.h): one file per case and precision.
// Built for every platform, so that the files of the Linux, 32-bit and 64-bit Windows modules can be
// compared byte for byte.
//   dravelin_output_bytes BUNDLE OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/HostTestSupport.h"
#include "tests/host/OutputCases.h"

using namespace HostTest;
using namespace DravelinParams;
using namespace OutputCases;

namespace
{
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

  // Every instance gets its settings in a first block of silence, which leaves every filter at rest.
  std::vector<std::unique_ptr<Vst3Host::Plugin>> plugins;
  Vst3Host::ParameterChanges changes;
  const Channels quiet = silence(4, 64);
  for(const Case& c : all)
  {
    auto plugin = std::make_unique<Vst3Host::Plugin>(module);
    plugin->set_bus_arrangements(c.inputs, 2);
    if(c.preset < 0 && plugin->set_state(state_of(c.values)) != Steinberg::kResultOk)
      throw Vst3Host::HostError("setState refused for " + c.name);
    // Offline, each block waits for the gain tables: the bytes do not depend on how fast they refill.
    plugin->setup({44100.0, max_block, c.precision, true});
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
