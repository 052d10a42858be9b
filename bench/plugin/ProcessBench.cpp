// The speed of light: a fused loop doing the expander's maths for the L/R side-chain topology in one pass, a
// channel at a time and both channels in the lanes of a pair (to the module's bits), against the full VST 3
// process of the built module (32-bit, realtime, 48 kHz) in the cases that matter. Each case is printed at
// the end as a ratio to both loops of the same block size, measured in the same run. The measuring thread is pinned to one core once the instance (and its refill workers) exists.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "ProcessCases.h"
#include "bench/Machine.h"

using namespace ProcessCases;

namespace
{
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
        // Some virtual machines open the counters and never count: a zero is no measurement.
        if(fds[c] >= 0 && read(fds[c], &value, sizeof(value)) == sizeof(value) && value > 0)
          state.counters[names[c]] = benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
        if(fds[c] >= 0)
          close(fds[c]);
      }
    }

  private:
    benchmark::State& state;
    int fds[2] = {-1, -1};
  };

  Vst3Host::Module& module()
  {
    static Vst3Host::Module loaded(DRAVELIN_BUNDLE_PATH);
    return loaded;
  }

  void fused_loop(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    FusedLoop loop(block);
    const Signal signal(false);
    const PinnedToOneCore pinned;
    const CycleCounter cycles(state);
    for(auto _ : state)
    {
      loop.process(signal);
      benchmark::DoNotOptimize(loop.out[0].data());
      benchmark::DoNotOptimize(loop.out[1].data());
      benchmark::ClobberMemory();
    }
  }

  const Signal& music()
  {
    static const Signal signal(false);
    return signal;
  }

  void two_lane_loop(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    if(const long frame = first_difference(module(), block); frame >= 0)
    {
      state.SkipWithError(("differs from the module at frame " + std::to_string(frame)).c_str());
      return;
    }
    Instance instance(module(), block, Case::lr_sidechain);
    TwoLaneLoop loop(block, delivered(instance.plugin));
    const PinnedToOneCore pinned;
    const CycleCounter cycles(state);
    for(auto _ : state)
    {
      loop.process(music());
      benchmark::DoNotOptimize(loop.out[0].data());
      benchmark::DoNotOptimize(loop.out[1].data());
      benchmark::ClobberMemory();
    }
  }

  void module_process(benchmark::State& state, Case which)
  {
    const int block = static_cast<int>(state.range(0));
    Instance instance(module(), block, which);
    instance.settle(music());
    static const Signal silence(true);
    const Signal& source = which == Case::silence ? silence : music();
    long blocks = 0;
    const PinnedToOneCore pinned;
    const CycleCounter cycles(state);
    for(auto _ : state)
    {
      instance.automate(which, blocks);
      instance.process(source);
      ++blocks;
      benchmark::DoNotOptimize(instance.out[0].data());
      benchmark::ClobberMemory();
    }
  }

  /// "Ratio ch1" changed before every block, as in process/automation, with the instance made on the
  /// workers' core (its refill workers run there) and the blocks on the audio core, or all on the audio
  /// core: the block's cost, and the workers' CPU time as a share of a core.
  void automation_cores(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    const bool apart = state.range(1) != 0;
    const BenchMachine::TwoCores cores;
    std::unique_ptr<Instance> made;
    {
      const BenchMachine::OnCore on(apart ? cores.workers : cores.audio);
      made = std::make_unique<Instance>(module(), block, Case::lr_sidechain);
    }
    Instance& instance = *made;
    instance.settle(music());
    const BenchMachine::OnCore on(cores.audio);
    const double process0 = BenchMachine::process_cpu(), own0 = BenchMachine::thread_cpu();
    const double start = BenchMachine::wall();
    long blocks = 0;
    {
      const CycleCounter cycles(state);
      for(auto _ : state)
      {
        instance.automate(Case::automation, blocks);
        instance.process(music());
        ++blocks;
        benchmark::DoNotOptimize(instance.out[0].data());
        benchmark::ClobberMemory();
      }
    }
    const double span = BenchMachine::wall() - start;
    const double own = BenchMachine::thread_cpu() - own0;
    state.counters["ns_per_frame"] = 1e9 * span / (static_cast<double>(blocks) * block);
    state.counters["cpu_ns_per_frame"] = 1e9 * own / (static_cast<double>(blocks) * block);
    state.counters["worker_core_pct"] = 100 * ((BenchMachine::process_cpu() - process0) - own) / span;
  }

  /// `count` instances of the L/R side-chain case made on `workers` (the pool's threads they start run
  /// there), each given a block, and their tables refilled: until the process's CPU time is still for a
  /// fifth of a second.
  std::vector<std::unique_ptr<Instance>> session_of(int count, int block, const cpu_set_t& workers)
  {
    std::vector<std::unique_ptr<Instance>> instances;
    {
      const BenchMachine::OnCore on(workers);
      for(int n = 0; n < count; ++n)
      {
        instances.push_back(std::make_unique<Instance>(module(), block, Case::lr_sidechain));
        instances.back()->process(music());
      }
    }
    for(double before = BenchMachine::process_cpu();;)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const double now = BenchMachine::process_cpu();
      if(now - before < 0.002)
        break;
      before = now;
    }
    return instances;
  }

  /// A session: `count` instances of the L/R side-chain case made on the workers' core, processed
  /// round-robin a block each on the audio core. Per frame per instance, and what the instances hold:
  /// resident and virtual memory and threads, from before the first was made.
  void session(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const BenchMachine::TwoCores cores;
    module();
    const double resident0 = BenchMachine::resident_mb(), virtual0 = BenchMachine::virtual_mb();
    const double threads0 = BenchMachine::threads();
    const std::vector<std::unique_ptr<Instance>> instances = session_of(count, block, BenchMachine::only(cores.workers));
    const BenchMachine::OnCore on(cores.audio);
    for(auto& instance : instances)
      for(int n = 0; n < 8; ++n)
        instance->process(music());
    state.counters["resident_mb"] = BenchMachine::resident_mb() - resident0;
    state.counters["virtual_mb"] = BenchMachine::virtual_mb() - virtual0;
    state.counters["threads"] = BenchMachine::threads() - threads0;
    for(auto _ : state)
    {
      for(auto& instance : instances)
      {
        instance->process(music());
        benchmark::DoNotOptimize(instance->out[0].data());
      }
      benchmark::ClobberMemory();
    }
    state.counters["per_frame_per_instance"] = benchmark::Counter(
        static_cast<double>(block) * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  /// Fifty instances of the L/R side-chain case made on every core but the audio thread's, "Ratio ch1"
  /// changed before every block of each, processed round-robin in real time at block 512 for two
  /// seconds, then without changes: the workers' CPU time as a share of a core while the changes come,
  /// and the time from the last change until the workers stop for good (their last step, polled every
  /// millisecond: the last table back).
  void session_automated(benchmark::State& state)
  {
    const int count = static_cast<int>(state.range(0));
    constexpr int block = 512;
    const BenchMachine::TwoCores cores;
    const std::vector<std::unique_ptr<Instance>> instances = session_of(count, block, cores.all_workers);
    const BenchMachine::OnCore on(cores.audio);
    const double period = block / fs;
    const auto workers_cpu = [] { return BenchMachine::process_cpu() - BenchMachine::thread_cpu(); };
    double worker = 0, span = 0, last = 0;
    long n = 0;
    for(auto _ : state)
    {
      const double worker0 = workers_cpu();
      const double start = BenchMachine::wall();
      double next = start, last_change = start;
      for(; next < start + 2; ++n)
      {
        last_change = BenchMachine::wall();
        for(auto& instance : instances)
        {
          instance->automate(Case::automation, n);
          instance->process(music());
        }
        next += period;
        BenchMachine::sleep_until(next);
      }
      span += BenchMachine::wall() - start;
      worker += workers_cpu() - worker0;
      // The blocks go on; the workers are done once they have run no step for a third of a second.
      double seen = workers_cpu(), stepped = last_change;
      for(double block_due = next; BenchMachine::wall() < stepped + 0.3;)
      {
        if(BenchMachine::wall() >= block_due)
        {
          for(auto& instance : instances)
            instance->process(music());
          block_due += period;
        }
        BenchMachine::sleep_until(BenchMachine::wall() + 1e-3);
        // Past the clocks' skew (the two are read one after the other) and a resting curve's look.
        const double now = workers_cpu();
        if(now > seen + 20e-6)
        {
          seen = now;
          stepped = BenchMachine::wall();
        }
      }
      last += stepped - last_change;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["worker_core_pct"] = 100 * worker / span;
    state.counters["last_back_ms"] = 1e3 * last / runs;
    state.counters["worker_cores"] = cores.worker_cores;
  }

  /// Ten seconds of blocks with "Ratio ch1" changed before every one: the slowest block and the mean.
  void worst_block_under_automation(benchmark::State& state)
  {
    const int block = static_cast<int>(state.range(0));
    Instance instance(module(), block, Case::lr_sidechain);
    instance.settle(music());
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
        instance.automate(Case::automation, n);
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
      auto instance = std::make_unique<Instance>(module(), block, Case::lr_sidechain);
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

  /// Prints every result as a ratio to the fused loop and the two-lane loop of its block size once all have run.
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
      const bool counted_cycles = of(cycles, "fused_loop", 64) > 0 || of(cycles, "fused_loop", 512) > 0;
      std::printf("\nCPU time per block as a ratio to the fused loop and the two-lane loop of the same block size%s\n",
                  counted_cycles ? " (in\nbrackets: user cycles of the measuring thread, which the machine's other load disturbs less):"
                                 : "\n(this machine gives no cycle counts):");
      for(const int block : {64, 512})
      {
        const double fused = time_of("fused_loop", block);
        const double steady = time_of("process/lr_sidechain", block);
        const double fused_cycles = of(cycles, "fused_loop", block);
        const double two_lane = time_of("two_lane_loop", block);
        const double two_lane_cycles = of(cycles, "two_lane_loop", block);
        const double steady_cycles = of(cycles, "process/lr_sidechain", block);
        if(fused <= 0)
          continue;
        std::printf("  block %d (fused loop %.1f ns per frame, two-lane loop %.1f)\n", block, fused / block, two_lane / block);
        for(const char* name : case_names)
        {
          const std::string full = std::string("process/") + name;
          const double time = time_of(full.c_str(), block);
          if(time <= 0)
            continue;
          const double counted = of(cycles, full.c_str(), block);
          const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
          const auto in_cycles = [&](double reference) {
            static char text[16];
            text[0] = '\0';
            if(counted > 0 && reference > 0)
              std::snprintf(text, sizeof(text), " (%5.2fx)", counted / reference);
            return text;
          };
          std::printf("    %-16s %5.2fx fused%s", name, time / fused, in_cycles(fused_cycles));
          std::printf("   %5.2fx two-lane%s", ratio(time, two_lane), in_cycles(two_lane_cycles));
          std::printf("   %5.2fx steady%s\n", ratio(time, steady), in_cycles(steady_cycles));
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
BENCHMARK(two_lane_loop)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, lr_sidechain, Case::lr_sidechain)->Name("process/lr_sidechain")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, linked, Case::linked)->Name("process/linked")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, middle_side, Case::middle_side)->Name("process/middle_side")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, internal, Case::internal)->Name("process/internal")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, silence, Case::silence)->Name("process/silence")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, automation, Case::automation)->Name("process/automation")->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(module_process, automation_both, Case::automation_both)->Name("process/automation_both")->Arg(64)->Arg(512);
BENCHMARK(automation_cores)->ArgNames({"block", "workers_apart"})->ArgsProduct({{64, 512}, {0, 1}});
// One run each, fixed in length: a second run would start from the heap that the first one's instances left.
BENCHMARK(session)->ArgNames({"block", "instances"})->ArgsProduct({{64, 512}, {1}})->Iterations(200000);
BENCHMARK(session)->ArgNames({"block", "instances"})->ArgsProduct({{64, 512}, {200}})->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(session_automated)->ArgName("instances")->Arg(50)->Iterations(3)->Unit(benchmark::kMillisecond);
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
