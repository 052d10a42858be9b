// What the process benchmarks share: the signal, the settings, two fused loops doing the expander's maths
// for the L/R side-chain topology in one pass (a channel at a time, and both channels in the lanes of a
// pair to the module's bits), and an instance of the built module in 32-bit realtime processing at 48 kHz.

#pragma once

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include <sched.h>

#include "core/Math.h"
#include "core/MathVectors.h"
#include "filters/ApplyGainFilter.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/DryWetFilter.h"
#include "filters/GainColoredExpanderFilter.h"
#include "filters/PowerFilter.h"
#include "filters/VolumeFilter.h"
#include "host/SampleConversionLoops.h"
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

  /// The settings as the module holds them once delivered: each value through its parameter's normalised
  /// form and back.
  inline Settings delivered(Vst3Host::Plugin& plugin)
  {
    using namespace DravelinParams;
    Settings s;
    const auto through = [&plugin](int index, double& plain) {
      const auto id = static_cast<Steinberg::Vst::ParamID>(index);
      plain = plugin.normalized_to_plain(id, plugin.plain_to_normalized(id, plain));
    };
    double* const section[section_size] = {&s.rms_ms, &s.attack_ms, &s.release_ms, &s.threshold_db, &s.ratio,
                                           &s.softness_log, &s.color, &s.quality, &s.makeup_db};
    for(int setting = 0; setting < section_size; ++setting)
      through(section_first[0] + setting, *section[setting]);
    through(dry_wet_mix, s.mix);
    return s;
  }

  /// The speed of light of the vector unit: the L/R side-chain topology in one pass with both channels in
  /// the lanes of one pair (SSE2 on x86), the table of the scalar loop, and each step the filters' own over
  /// the pair, with the factors the module derives from `s`: the module's output bits.
  class TwoLaneLoop
  {
  public:
    TwoLaneLoop(int block, const Settings& s)
      : block(block), curve(1, 131072, 1024)
    {
      using namespace Sonel;
      using Math::Vectors::Pair;
      curve.set_threshold(Math::exp10(s.threshold_db / 10));
      curve.set_ratio(s.ratio);
      curve.set_softness(Math::exp10(s.softness_log));
      curve.set_color(s.color);
      curve.set_quality(s.quality);
      curve.wait_for_table();
      const auto one_power = PowerFilter<double>::recursion_of(Math::exp(-1000 / (fs * s.rms_ms)), 0);
      power = PowerFilter<double>::Recursion<Pair>::side_by_side(one_power, one_power);
      const auto one_smooth = AttackReleaseFilter<double>::smoothing_of(Math::exp(-1 / (s.attack_ms * 0.001 * fs)),
                                                                        Math::exp(-1 / (s.release_ms * 0.001 * fs)), 0);
      smooth = AttackReleaseFilter<double>::Smoothing<Pair>::side_by_side(one_smooth, one_smooth);
      VolumeFilter<double> makeup_stage;
      makeup_stage.set_volume_db(s.makeup_db);
      makeup = makeup_stage.get_volume();
      DryWetFilter<double> mix_stage;
      mix_stage.set_dry(s.mix);
      mix = mix_stage.get_dry();
      for(auto& channel : out)
        channel.resize(static_cast<size_t>(block));
    }

    void process(const Signal& signal)
    {
      using namespace Sonel;
      using Math::Vectors::Pair;
      constexpr auto exact = Math::Vectors::Limit::exact;
      const ScopedFlushDenormals flush;
      if(start + block > signal_frames)
        start = 0;
      const auto lookup = *curve.begin_table_lookup();
      const auto index = GainFilter<double>::TableIndex<Pair>::side_by_side(lookup.index, lookup.index);
      const double* table = lookup.table;
      const float* main[2] = {signal.channels[0].data() + start, signal.channels[1].data() + start};
      const float* side[2] = {signal.channels[2].data() + start, signal.channels[3].data() + start};
      float* o[2] = {out[0].data(), out[1].data()};
      auto p = power;
      auto g = smooth;
      const double level = makeup, factor = mix, rest = 1 - mix;
      // The power recursion runs `lead` frames ahead of the smoother, in the same loop, so that the two
      // recursions overlap and each entry is asked for before it is read: the indices sweep the table too
      // widely for the caches to keep it.
      constexpr int lead = 32;
      Math::Vectors::Indices<Pair> k[lead];
      const auto ahead = [&](int i) __attribute__((always_inline)) {
        k[i & (lead - 1)] = index(p(Pair{side[0][i], side[1][i]}));
        __builtin_prefetch(table + static_cast<uint32_t>(k[i & (lead - 1)][0]));
        __builtin_prefetch(table + static_cast<uint32_t>(k[i & (lead - 1)][1]));
      };
      const auto behind = [&](int i) __attribute__((always_inline)) {
        const Pair gain = g(Pair{table[static_cast<uint32_t>(k[i & (lead - 1)][0])], table[static_cast<uint32_t>(k[i & (lead - 1)][1])]});
        const Pair x{main[0][i], main[1][i]};
        const Pair wet = VolumeFilter<double>::leveled<exact>(ApplyGainFilter<double>::applied<exact>(gain, x), level);
        const auto y = SampleConversion::Loops::narrowed(DryWetFilter<double>::mixed<exact>(wet, x, factor, rest));
        o[0][i] = y[0];
        o[1][i] = y[1];
      };
      const int led = block < lead ? block : lead;
      for(int i = 0; i < led; ++i)
        ahead(i);
      int i = 0;
      for(; i + led < block; ++i)
      {
        behind(i);
        ahead(i + led);
      }
      for(; i < block; ++i)
        behind(i);
      curve.end_table_lookup();
      power = p;
      smooth = g;
      start += block;
    }

    std::vector<float> out[2];

  private:
    int block;
    Sonel::GainColoredExpanderFilter<double> curve;
    Sonel::PowerFilter<double>::Recursion<Sonel::Math::Vectors::Pair> power{};
    Sonel::AttackReleaseFilter<double>::Smoothing<Sonel::Math::Vectors::Pair> smooth{};
    double makeup = 1, mix = 1;
    int start = 0;
  };

  enum class Case { lr_sidechain, linked, middle_side, internal, silence, automation, automation_both };
  /// The cases by name, in the enum's order.
  constexpr const char* case_names[] = {"lr_sidechain", "linked",     "middle_side",    "internal",
                                        "silence",      "automation", "automation_both"};
  constexpr int case_count = static_cast<int>(std::size(case_names));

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
    // The automated ratios, 3 and 5, as normalised values.
    double ratio_low = 0, ratio_high = 0;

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
      ratio_low = plugin.plain_to_normalized(ratio_ch1, 3);
      ratio_high = plugin.plain_to_normalized(ratio_ch1, 5);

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

    /// The changes before block number `n` of an automated case: "Ratio ch1" between 3 and 5 (and "Ratio ch2"
    /// between 5 and 3 where both are automated); nothing in the other cases.
    void automate(Case which, long n)
    {
      if(which != Case::automation && which != Case::automation_both)
        return;
      const bool even = n % 2 == 0;
      changes.add(DravelinParams::ratio_ch1, 0, even ? ratio_low : ratio_high);
      if(which == Case::automation_both)
        changes.add(DravelinParams::ratio_ch2, 0, even ? ratio_high : ratio_low);
    }

    /// The settings delivered, the tables refilled, a second of audio run.
    void settle(const Signal& signal)
    {
      process(signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for(int n = 0; n < signal_frames / block; ++n)
        process(signal);
    }

    /// The histories dropped (the setup again, which resets), the signal from its start, the tables kept.
    void restart()
    {
      plugin.set_processing(false);
      plugin.set_active(false);
      plugin.setup({fs, block, 32, false});
      plugin.set_active(true);
      plugin.set_processing(true);
      start = 0;
    }
  };

  /// The first frame at which a second of the two-lane loop differs from the module's L/R side-chain case,
  /// both from a fresh start: -1 when every output bit is the same.
  inline long first_difference(Vst3Host::Module& module, int block)
  {
    const Signal music(false);
    Instance instance(module, block, Case::lr_sidechain);
    instance.settle(music);
    instance.restart();
    TwoLaneLoop loop(block, delivered(instance.plugin));
    for(long frame = 0; frame + block <= signal_frames; frame += block)
    {
      instance.process(music);
      loop.process(music);
      for(int c = 0; c < 2; ++c)
      {
        for(int i = 0; i < block; ++i)
        {
          if(std::bit_cast<uint32_t>(instance.out[c][static_cast<size_t>(i)]) !=
             std::bit_cast<uint32_t>(loop.out[c][static_cast<size_t>(i)]))
            return frame + i;
        }
      }
    }
    return -1;
  }

}
