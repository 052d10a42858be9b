// What the process benchmarks share: the signal, the settings, a fused loop doing the expander's maths
// for the L/R side-chain topology in one pass, and an instance of the built module in 32-bit realtime
// processing at 48 kHz.

#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include <sched.h>

#include "filters/GainColoredExpanderFilter.h"
#include "plugin/DravelinParams.h"
#include "plugin/ScopedFlushDenormals.h"
#include "tools/hostlib/Vst3Host.h"

namespace ProcessCases
{
  using namespace Steinberg::Vst;

  constexpr double fs = 48000;
  constexpr int signal_frames = 48000;  // one second, looped

  /// Main left/right and side-chain left/right: sines whose levels jump across the threshold.
  struct Signal
  {
    std::vector<float> channels[4];
    Signal(bool silent)
    {
      const double frequencies[4] = {220, 330, 150, 510};
      const int periods[4] = {4000, 5300, 6100, 2900};
      for(int c = 0; c < 4; ++c)
      {
        channels[c].resize(signal_frames);
        for(int i = 0; i < signal_frames; ++i)
        {
          const double level = (i / periods[c]) % 2 == 0 ? 0.8 : 0.02;
          channels[c][static_cast<size_t>(i)] =
              silent ? 0.0f : static_cast<float>(level * std::sin(2 * std::numbers::pi * frequencies[c] * i / fs + c));
        }
      }
    }
  };

  /// Pins the calling thread to the first core it may run on; gives the old mask back at the end.
  class PinnedToOneCore
  {
  public:
    PinnedToOneCore()
    {
      sched_getaffinity(0, sizeof(saved), &saved);
      cpu_set_t one;
      CPU_ZERO(&one);
      for(int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      {
        if(CPU_ISSET(cpu, &saved))
        {
          CPU_SET(cpu, &one);
          break;
        }
      }
      sched_setaffinity(0, sizeof(one), &one);
    }
    ~PinnedToOneCore() { sched_setaffinity(0, sizeof(saved), &saved); }

  private:
    cpu_set_t saved;
  };

  /// The settings every case shares, as plain values by parameter index.
  struct Settings
  {
    double rms_ms = 10, attack_ms = 10, release_ms = 100, threshold_db = -20, ratio = 4, softness_log = -2;
    double color = 0, quality = 0.1, makeup_db = 3, mix = 0.8;
  };

  /// The speed of light: every block of the L/R side-chain topology in one pass over both channels.
  class FusedLoop
  {
  public:
    explicit FusedLoop(int block)
      : block(block), curve(1, 131072, 1024)
    {
      const Settings s;
      curve.set_ratio(s.ratio);
      curve.set_softness(std::pow(10.0, s.softness_log));
      curve.set_color(s.color);
      curve.set_quality(s.quality);
      curve.wait_for_table();
      table = curve.get_table();
      for(auto& channel : out)
        channel.resize(static_cast<size_t>(block));
    }

    void process(const Signal& signal)
    {
      const ScopedFlushDenormals flush;
      if(this->start + this->block > signal_frames)
        this->start = 0;
      // The settings as constants, as a loop written for them would have them.
      const Settings s;
      const double inverse = 1 / std::pow(10.0, s.threshold_db / 10);
      const double memory = std::exp(-1000 / (fs * s.rms_ms));
      const double attack = std::exp(-1 / (s.attack_ms * 0.001 * fs));
      const double release = std::exp(-1 / (s.release_ms * 0.001 * fs));
      const double makeup = std::pow(10.0, s.makeup_db / 20);
      const double mix = s.mix, rest = 1 - mix, keep = 1 - memory;
      const double precision = 1024, entries = 131072;
      const double* table = this->table;
      const int block = this->block, start = this->start;
      for(int c = 0; c < 2; ++c)
      {
        const float* main = signal.channels[c].data() + start;
        const float* side = signal.channels[c + 2].data() + start;
        float* o = out[c].data();
        double p = power[c], g = gain[c];
        for(int i = 0; i < block; ++i)
        {
          const double d = side[i];
          p = (keep * d) * d + memory * p;
          const double v = precision * (p * inverse);
          const uint32_t k = (v > -1 && v < entries) ? static_cast<uint32_t>(static_cast<int64_t>(v)) : 131071;
          const double target = table[k];
          const double f = g > target ? release : attack;
          g = (1 - f) * target + f * g;
          const double x = main[i];
          o[i] = static_cast<float>(((g * x) * makeup) * mix + x * rest);
        }
        power[c] = p;
        gain[c] = g;
      }
      this->start = start + block;
    }

    std::vector<float> out[2];

  private:
    int block;
    Sonel::GainColoredExpanderFilter<double> curve;
    const double* table = nullptr;
    double power[2] = {0, 0}, gain[2] = {0, 0};
    int start = 0;
  };

  enum class Case { lr_sidechain, linked, middle_side, internal, silence, automation };

  /// One instance of the module at 48 kHz in 32-bit realtime processing, with its own buffers.
  struct Instance
  {
    Vst3Host::Plugin plugin;
    int block;
    Vst3Host::ParameterChanges changes;
    std::vector<float> out[2];
    float* inputs[4] = {};
    float* outputs[2] = {};
    AudioBusBuffers in_bus{};
    AudioBusBuffers out_bus{};
    ProcessData data{};
    int start = 0;

    Instance(Vst3Host::Module& module, int block, Case which)
      : plugin(module), block(block)
    {
      using namespace DravelinParams;
      plugin.set_bus_arrangements(4, 2);
      plugin.setup({fs, block, 32, false});
      plugin.set_active(true);
      plugin.set_processing(true);
      const Settings s;
      for(int section = 0; section < 2; ++section)
      {
        const int first = section_first[section];
        const double values[section_size] = {s.rms_ms, s.attack_ms, s.release_ms, s.threshold_db, s.ratio,
                                             s.softness_log, s.color, s.quality, s.makeup_db};
        for(int setting = 0; setting < section_size; ++setting)
          set(first + setting, values[setting]);
      }
      set(dry_wet_mix, s.mix);
      set(sidechain, which == Case::internal ? 0 : 1);
      set(link_channels, which == Case::linked ? 1 : 0);
      set(middle_side, which == Case::middle_side ? 1 : 0);

      for(auto& channel : out)
        channel.resize(static_cast<size_t>(block));
      outputs[0] = out[0].data();
      outputs[1] = out[1].data();
      in_bus.numChannels = 4;
      in_bus.channelBuffers32 = inputs;
      out_bus.numChannels = 2;
      out_bus.channelBuffers32 = outputs;
      data.processMode = kRealtime;
      data.symbolicSampleSize = kSample32;
      data.numSamples = block;
      data.numInputs = 1;
      data.inputs = &in_bus;
      data.numOutputs = 1;
      data.outputs = &out_bus;
    }

    void set(int index, double plain)
    {
      changes.add(static_cast<ParamID>(index), 0, plugin.plain_to_normalized(static_cast<ParamID>(index), plain));
    }

    /// One block of `from`, with the pending changes if any.
    void process(const Signal& from)
    {
      if(start + block > signal_frames)
        start = 0;
      for(int c = 0; c < 4; ++c)
        inputs[c] = const_cast<float*>(from.channels[c].data()) + start;
      start += block;
      data.inputParameterChanges = changes.empty() ? nullptr : &changes;
      plugin.process_data(data);
      changes.clear();
    }

    /// The settings delivered, the tables refilled, a second of audio run.
    void settle(const Signal& signal)
    {
      process(signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for(int n = 0; n < signal_frames / block; ++n)
        process(signal);
    }
  };

}
