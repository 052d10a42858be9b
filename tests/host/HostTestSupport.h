// Shared helpers of the module's integration tests: the built bundle, driven only through VST 3.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/DravelinIds.h"
#include "plugin/DravelinParams.h"
#include "tools/hostlib/Vst3Host.h"

namespace HostTest
{
  using Channels = std::vector<std::vector<double>>;
  using Vst3Host::ParamID;

  inline constexpr ParamID preset_id = DravelinIds::preset_param_id;
  inline constexpr ParamID bypass_id = DravelinIds::bypass_param_id;

  inline Vst3Host::Module& module()
  {
    static Vst3Host::Module loaded(DRAVELIN_BUNDLE_PATH);
    return loaded;
  }

  /// `channels` channels of `frames` samples: sines of different frequencies and levels, with a quiet
  /// stretch in the middle so the expander has work to do.
  inline Channels test_signal(int channels, int frames, double level = 0.5)
  {
    Channels out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for(int c = 0; c < channels; ++c)
    {
      for(int i = 0; i < frames; ++i)
      {
        const double envelope = i > frames / 3 && i < 2 * frames / 3 ? 0.02 : 1.0;
        out[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            level * envelope * std::sin(0.01 * (c + 1) * i + c);
      }
    }
    return out;
  }

  inline Channels silence(int channels, int frames)
  {
    return Channels(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), 0.0));
  }

  inline double level_rms(const std::vector<double>& samples)
  {
    double sum = 0.0;
    for(double x : samples)
      sum += x * x;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
  }

  /// One running instance: bus arrangement, setupProcessing and setActive done. Parameter changes set with
  /// `set_plain`/`set_normalized` travel with the next block.
  class Instance
  {
  public:
    explicit Instance(int inputs = 2, int precision = 64, int max_block = 256, bool offline = false)
      : plugin(module())
    {
      plugin.set_bus_arrangements(inputs, 2);
      plugin.setup({44100.0, max_block, precision, offline});
      plugin.set_active(true);
    }

    void set_normalized(ParamID id, double normalized) { changes.add(id, 0, normalized); }
    void set_plain(ParamID id, double plain) { changes.add(id, 0, plugin.plain_to_normalized(id, plain)); }

    /// Processes `in` (one vector per input channel) in blocks of `block` frames; answers both outputs.
    Channels run(const Channels& in, int block)
    {
      const int frames = static_cast<int>(in.front().size());
      Channels out = silence(2, frames);
      std::vector<const double*> inputs(in.size());
      std::vector<double*> outputs(2);
      for(int start = 0; start < frames; start += block)
      {
        const int n = std::min(block, frames - start);
        for(size_t c = 0; c < in.size(); ++c)
          inputs[c] = in[c].data() + start;
        for(size_t c = 0; c < 2; ++c)
          outputs[c] = out[c].data() + start;
        plugin.process(inputs.data(), outputs.data(), n, changes.empty() ? nullptr : &changes, &reported);
        changes.clear();
      }
      return out;
    }

    /// The expander at work on both sections: threshold -20 dB, the whole wet signal.
    void expand()
    {
      set_plain(DravelinParams::threshold_ch1, -20);
      set_plain(DravelinParams::threshold_ch2, -20);
      set_plain(DravelinParams::dry_wet_mix, 1);
    }

    Vst3Host::Plugin plugin;
    Vst3Host::ParameterChanges changes;
    Vst3Host::ParameterChanges reported;  // what the plug-in reported in the last block
  };

  /// A process call built by hand in the host's own sample type, for what Plugin::process does not send:
  /// one input bus of `in_channels`, one stereo output bus whose arrays start at 7.
  template<class Sample>
  struct RawBlock
  {
    RawBlock(int in_channels, int frames)
      : input(static_cast<size_t>(in_channels), std::vector<Sample>(static_cast<size_t>(frames)))
      , output(2, std::vector<Sample>(static_cast<size_t>(frames), Sample{7}))
    {
      for(auto& channel : input)
        in_pointers.push_back(channel.data());
      for(auto& channel : output)
        out_pointers.push_back(channel.data());
      in_bus.numChannels = in_channels;
      out_bus.numChannels = 2;
      if constexpr(sizeof(Sample) == 8)
      {
        in_bus.channelBuffers64 = in_pointers.data();
        out_bus.channelBuffers64 = out_pointers.data();
        data.symbolicSampleSize = Steinberg::Vst::kSample64;
      }
      else
      {
        in_bus.channelBuffers32 = in_pointers.data();
        out_bus.channelBuffers32 = out_pointers.data();
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
      }
      data.numSamples = frames;
      data.numInputs = 1;
      data.numOutputs = 1;
      data.inputs = &in_bus;
      data.outputs = &out_bus;
    }

    void fill(const Channels& signal, int start)
    {
      for(size_t c = 0; c < input.size(); ++c)
        for(size_t i = 0; i < input[c].size(); ++i)
          input[c][i] = static_cast<Sample>(signal[c][static_cast<size_t>(start) + i]);
    }

    std::vector<std::vector<Sample>> input;
    std::vector<std::vector<Sample>> output;
    std::vector<Sample*> in_pointers;
    std::vector<Sample*> out_pointers;
    Steinberg::Vst::AudioBusBuffers in_bus;
    Steinberg::Vst::AudioBusBuffers out_bus;
    Steinberg::Vst::ProcessData data;
  };

  /// The 24 plain values of a state, and its bypass word.
  inline std::vector<double> state_values(const std::vector<uint8_t>& state)
  {
    std::vector<double> values;
    for(size_t at = 0; at + 8 <= std::min<size_t>(state.size(), 192); at += 8)
    {
      uint64_t bits = 0;
      for(int b = 0; b < 8; ++b)
        bits |= static_cast<uint64_t>(state[at + static_cast<size_t>(b)]) << (8 * b);
      double value = 0;
      std::memcpy(&value, &bits, 8);
      values.push_back(value);
    }
    return values;
  }

  inline void put_value(std::vector<uint8_t>& state, int index, double value)
  {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for(int b = 0; b < 8; ++b)
      state[static_cast<size_t>(index * 8 + b)] = static_cast<uint8_t>(bits >> (8 * b));
  }

  inline void put_word(std::vector<uint8_t>& state, int32_t word)
  {
    for(int b = 0; b < 4; ++b)
      state[static_cast<size_t>(192 + b)] = static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * b));
  }
}
