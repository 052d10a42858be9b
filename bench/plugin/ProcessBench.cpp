// The speed of light: a fused loop doing the expander's maths for the L/R side-chain topology in one pass,
// against the full VST 3 process of the built module (32-bit, realtime, 48 kHz) in the cases that matter.
// Each case is printed at the end as a ratio to the fused loop of the same block size, measured in the same
// run. The measuring thread is pinned to one core once the instance (and its refill workers) exists.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "filters/GainColoredExpanderFilter.h"
#include "plugin/DravelinParams.h"
#include "plugin/ScopedFlushDenormals.h"
#include "tools/hostlib/Vst3Host.h"

using namespace Steinberg::Vst;

namespace
{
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

  /// The calling thread's user-mode cycles and instructions while it lives, added to a benchmark's
  /// counters per iteration: unlike CPU time they do not count what the other guests of a shared
  /// machine take from the core. Left out where the kernel refuses the counters.
  class CycleCounter
  {
  public:
    explicit CycleCounter(benchmark::State& state)
      : state(state)
    {
      for(int c = 0; c < 2; ++c)
      {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = c == 0 ? PERF_COUNT_HW_CPU_CYCLES : PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fds[c] = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
      }
    }
    ~CycleCounter()
    {
      const char* names[2] = {"cycles", "instructions"};
      for(int c = 0; c < 2; ++c)
      {
        long long value = 0;
        if(fds[c] >= 0 && read(fds[c], &value, sizeof(value)) == sizeof(value))
          state.counters[names[c]] = benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
        if(fds[c] >= 0)
          close(fds[c]);
      }
    }

  private:
    benchmark::State& state;
    int fds[2] = {-1, -1};
  };

  /// The settings every case shares, as plain values by parameter index.
  struct Settings
  {
    double rms_ms = 10, attack_ms = 10, release_ms = 100, threshold_db = -20, ratio = 4, softness_log = -2;
    double color = 0, quality = 0.1, makeup_db = 3, mix = 0.8;
  };

  // ---- the fused loop ----

  void fused_loop(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    const Settings s;
    Sonel::GainColoredExpanderFilter<double> curve(1, 131072, 1024);
    curve.set_ratio(s.ratio);
    curve.set_softness(std::pow(10.0, s.softness_log));
    curve.set_color(s.color);
    curve.set_quality(s.quality);
    curve.wait_for_table();
    const double* table = curve.get_table();
    const double inverse = 1 / std::pow(10.0, s.threshold_db / 10);
    const double memory = std::exp(-1000 / (fs * s.rms_ms));
    const double attack = std::exp(-1 / (s.attack_ms * 0.001 * fs));
    const double release = std::exp(-1 / (s.release_ms * 0.001 * fs));
    const double makeup = std::pow(10.0, s.makeup_db / 20);
    const double mix = s.mix, rest = 1 - mix, keep = 1 - memory;
    const double precision = 1024, entries = 131072;

    const Signal signal(false);
    std::vector<float> out[2] = {std::vector<float>(static_cast<size_t>(block)), std::vector<float>(static_cast<size_t>(block))};
    double power[2] = {0, 0}, gain[2] = {0, 0};
    int start = 0;
    const PinnedToOneCore pinned;
    const CycleCounter cycles(state);
    for(auto _ : state)
    {
      const ScopedFlushDenormals flush;
      if(start + block > signal_frames)
        start = 0;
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
      start += block;
      benchmark::DoNotOptimize(out[0].data());
      benchmark::DoNotOptimize(out[1].data());
      benchmark::ClobberMemory();
    }
  }

  // ---- the module ----

  Vst3Host::Module& module()
  {
    static Vst3Host::Module loaded(DRAVELIN_BUNDLE_PATH);
    return loaded;
  }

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

    Instance(int block, Case which)
      : plugin(module()), block(block)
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

  const Signal& music()
  {
    static const Signal signal(false);
    return signal;
  }

  void module_process(benchmark::State& state, Case which)
  {
    const int block = static_cast<int>(state.range(0));
    Instance instance(block, which);
    instance.settle(music());
    static const Signal silence(true);
    const Signal& source = which == Case::silence ? silence : music();
    const double ratio_low = instance.plugin.plain_to_normalized(DravelinParams::ratio_ch1, 3);
    const double ratio_high = instance.plugin.plain_to_normalized(DravelinParams::ratio_ch1, 5);
    long blocks = 0;
    const PinnedToOneCore pinned;
    const CycleCounter cycles(state);
    for(auto _ : state)
    {
      if(which == Case::automation)
        instance.changes.add(DravelinParams::ratio_ch1, 0, blocks % 2 == 0 ? ratio_low : ratio_high);
      instance.process(source);
      ++blocks;
      benchmark::DoNotOptimize(instance.out[0].data());
      benchmark::ClobberMemory();
    }
  }

  /// Ten seconds of blocks with "Ratio ch1" changed before every one: the slowest block and the mean.
  void worst_block_under_automation(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    Instance instance(block, Case::lr_sidechain);
    instance.settle(music());
    const double ratio_low = instance.plugin.plain_to_normalized(DravelinParams::ratio_ch1, 3);
    const double ratio_high = instance.plugin.plain_to_normalized(DravelinParams::ratio_ch1, 5);
    const int blocks = static_cast<int>(10 * fs) / block;
    // Wall time counts the preemptions by other threads of the machine (the refill workers among
    // them when they share the core); the thread's own CPU time counts only what the block did.
    const auto thread_time = [] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return 1e6 * static_cast<double>(now.tv_sec) + 1e-3 * static_cast<double>(now.tv_nsec);
    };
    double worst = 0, worst_cpu = 0, total = 0;
    const PinnedToOneCore pinned;
    for(auto _ : state)
    {
      for(int n = 0; n < blocks; ++n)
      {
        instance.changes.add(DravelinParams::ratio_ch1, 0, n % 2 == 0 ? ratio_low : ratio_high);
        const double cpu_before = thread_time();
        const auto before = std::chrono::steady_clock::now();
        instance.process(music());
        const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count();
        worst_cpu = std::max(worst_cpu, thread_time() - cpu_before);
        worst = std::max(worst, took);
        total += took;
      }
    }
    state.counters["worst_us"] = worst;
    state.counters["worst_cpu_us"] = worst_cpu;
    state.counters["mean_us"] = total / (static_cast<double>(blocks) * static_cast<double>(state.iterations()));
    state.counters["budget_us"] = 1e6 * block / fs;
  }

  /// The first blocks after initialize (which loads the first preset): the tables are refilling, so
  /// they take the direct path. Each iteration makes a new instance; only its first eight blocks count.
  void first_blocks(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    for(auto _ : state)
    {
      state.PauseTiming();
      auto instance = std::make_unique<Instance>(block, Case::lr_sidechain);
      state.ResumeTiming();
      for(int n = 0; n < 8; ++n)
        instance->process(music());
      state.PauseTiming();
      instance.reset();
      state.ResumeTiming();
    }
    state.counters["per_block"] = benchmark::Counter(8, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  /// createInstance through the module: the plug-in's construction with both table fills, its
  /// parameters, presets and editor description (initialize, which loads the first preset and so
  /// starts the refills on the workers, is timed with it in the second case). Destruction is not timed.
  void construction(benchmark::State& state)
  {
    const bool initialize = state.range(0) != 0;
    for(auto _ : state)
    {
      auto plugin = std::make_unique<Vst3Host::Plugin>(module(), initialize);
      state.PauseTiming();
      plugin.reset();
      state.ResumeTiming();
    }
  }

  /// Prints every result as a ratio to the fused loop of its block size once all have run.
  class RatioReporter : public benchmark::ConsoleReporter
  {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
      ConsoleReporter::ReportRuns(runs);
      for(const Run& run : runs)
      {
        if(run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        {
          times[run.benchmark_name()] = run.GetAdjustedCPUTime();
          const auto counted = run.counters.find("cycles");
          if(counted != run.counters.end())
            cycles[run.benchmark_name()] = counted->second.value;
        }
      }
    }

    void Finalize() override
    {
      ConsoleReporter::Finalize();
      std::printf("\nCPU time per block as a ratio to the fused loop of the same block size (in brackets: user\n"
                  "cycles of the measuring thread, which the machine's other load disturbs less):\n");
      const char* cases[] = {"lr_sidechain", "linked", "middle_side", "internal", "silence", "automation"};
      for(const int block : {64, 512})
      {
        const double fused = time_of("fused_loop", block);
        const double steady = time_of("process/lr_sidechain", block);
        const double fused_cycles = of(cycles, "fused_loop", block);
        const double steady_cycles = of(cycles, "process/lr_sidechain", block);
        if(fused <= 0)
          continue;
        std::printf("  block %d (fused loop %.1f ns per frame)\n", block, fused / block);
        for(const char* name : cases)
        {
          const std::string full = std::string("process/") + name;
          const double time = time_of(full.c_str(), block);
          const double counted = of(cycles, full.c_str(), block);
          const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
          if(time > 0)
            std::printf("    %-14s %5.2fx fused (%5.2fx)   %5.2fx steady (%5.2fx)\n", name, time / fused,
                        ratio(counted, fused_cycles), ratio(time, steady), ratio(counted, steady_cycles));
        }
      }
    }

    double time_of(const char* name, int block) const { return of(times, name, block); }

    static double of(const std::map<std::string, double>& values, const char* name, int block)
    {
      char key[96];
      std::snprintf(key, sizeof(key), "%s/%d", name, block);
      const auto found = values.find(key);
      return found == values.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> times;
    std::map<std::string, double> cycles;
  };
}

BENCHMARK(fused_loop)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, lr_sidechain, Case::lr_sidechain)->Name("process/lr_sidechain")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, linked, Case::linked)->Name("process/linked")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, middle_side, Case::middle_side)->Name("process/middle_side")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, internal, Case::internal)->Name("process/internal")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, silence, Case::silence)->Name("process/silence")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, automation, Case::automation)->Name("process/automation")->Arg(64)->Arg(512);
BENCHMARK(worst_block_under_automation)->Arg(64)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(first_blocks)->Arg(512)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(construction)->ArgName("initialize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
