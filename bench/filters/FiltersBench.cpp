// Cost of each filter per sample at a host block of 512, the gain curve on both of its paths,
// one full refill of the expander's table (paid once per curve at construction), and the refill workers
// under automation paced as a host paces it: their CPU time, and how soon the tables come back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/Machine.h"

#include "core/TypedBaseFilter.h"
#include "filters/ApplyGainFilter.h"
#include "filters/AttackReleaseFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "filters/DetectorChain.h"
#include "filters/DetectorPair.h"
#include "filters/DryWetFilter.h"
#include "filters/ExpanderCurveLanes.h"
#include "filters/GainColoredExpanderFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/PowerFilter.h"
#include "filters/SumFilter.h"
#include "filters/VolumeFilter.h"

using namespace Sonel;

namespace
{
  constexpr int64_t block = 512;

  // Source that writes its signals once and then leaves them in place, so that a benchmark
  // measures the filter under test and the graph's bookkeeping, not a copy.
  class StillSource final : public TypedBaseFilter<double>
  {
  public:
    StillSource(int32_t channels, double low, double high) : TypedBaseFilter<double>(0, channels)
    {
      std::mt19937 generator(42);
      std::uniform_real_distribution<double> value(low, high);
      signals.resize(static_cast<size_t>(channels));
      for(auto& signal : signals)
      {
        signal.resize(block);
        for(auto& x : signal)
          x = value(generator);
      }
      set_output_sampling_rate(48000);
    }

  protected:
    void compute_block(int64_t size) override
    {
      if(written)
        return;
      for(size_t c = 0; c < signals.size(); ++c)
        for(int64_t i = 0; i < size; ++i)
          outputs[c][i] = signals[c][static_cast<size_t>(i)];
      written = true;
    }

  private:
    std::vector<std::vector<double>> signals;
    bool written = false;
  };

  void run(benchmark::State& state, TypedBaseFilter<double>& filter, double low = -1.0, double high = 1.0)
  {
    StillSource source(filter.get_nb_input_ports(), low, high);
    filter.set_input_sampling_rate(48000);
    for(int32_t port = 0; port < filter.get_nb_input_ports(); ++port)
      filter.set_input_port(port, source, port);
    for(auto _ : state)
    {
      filter.process(block);
      benchmark::DoNotOptimize(filter.get_output_array(0));
      benchmark::ClobberMemory();
    }
    // Per channel-sample: the filters with several ports count each of their output channels.
    const double samples = static_cast<double>(state.iterations()) * block * filter.get_nb_output_ports();
    state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

  void BM_VolumeFilter(benchmark::State& state)
  {
    VolumeFilter<double> filter(1);
    filter.set_volume_db(-3);
    run(state, filter);
  }

  void BM_MiddleSideFilter(benchmark::State& state)
  {
    MiddleSideFilter<double> filter;
    run(state, filter);
  }

  void BM_SumFilter(benchmark::State& state)
  {
    SumFilter<double> filter;
    run(state, filter);
  }

  void BM_ApplyGainFilter(benchmark::State& state)
  {
    ApplyGainFilter<double> filter(1);
    run(state, filter);
  }

  void BM_DryWetFilter(benchmark::State& state)
  {
    DryWetFilter<double> filter(1);
    filter.set_dry(0.7);
    run(state, filter);
  }

  void BM_PowerFilter(benchmark::State& state)
  {
    PowerFilter<double> filter(1);
    filter.set_memory(0.999);
    run(state, filter);
  }

  void BM_AttackReleaseFilter(benchmark::State& state)
  {
    AttackReleaseFilter<double> filter(1);
    filter.set_attack(0.99);
    filter.set_release(0.999);
    run(state, filter, 0.0, 1.0);
  }

  // The expander's curve as the plug-in builds it, with settings that exercise every term.
  void configure(GainColoredExpanderFilter<double>& filter)
  {
    filter.set_threshold(0.01);
    filter.set_ratio(4);
    filter.set_softness(0.1);
    filter.set_color(0.3);
    filter.set_quality(0.05);
    filter.wait_for_table();
  }

  void BM_GainCurveTablePath(benchmark::State& state)
  {
    GainColoredExpanderFilter<double> filter(1, 131072, 1024);
    configure(filter);
    // Detection powers from about 40 dB below to 15 dB above the threshold.
    run(state, filter, 1e-6, 0.3);
  }

  // Keeps the filter on its exact-curve path, as while a refill is pending.
  class DirectPathExpander final : public GainColoredExpanderFilter<double>
  {
  public:
    using GainColoredExpanderFilter<double>::GainColoredExpanderFilter;
    // No pass owns the flag: give it back, or the destructor would wait for that pass.
    ~DirectPathExpander() override { running.store(false); }
    void force_direct_path() { running.store(true); }
  };

  void BM_GainCurveDirectPath(benchmark::State& state)
  {
    DirectPathExpander filter(1, 131072, 1024);
    configure(filter);
    filter.force_direct_path();
    run(state, filter, 1e-6, 0.3);
  }

  // The direct path's evaluation alone, two lanes at a time (SSE2: the Windows builds, processors
  // without AVX2) and four (AVX2), on the normalised inputs of the case above: with its color, or with
  // none (the plug-in's default, and its automation benchmarks).
  void BM_GainCurveLanes(benchmark::State& state)
  {
    namespace Lanes = Sonel::ExpanderCurveLanes;
    const Lanes::Evaluation evaluate = state.range(0) == 2 ? Lanes::direct().pairs : Lanes::direct().wide;
    if(evaluate == nullptr)
    {
      state.SkipWithError("four lanes not built or not supported here");
      return;
    }
    const double color = state.range(1) != 0 ? 0.3 : 0;
    const Lanes::Shape shape{4, 0.1, color, 0.05, false, color != 0};
    std::vector<double> u(Lanes::chunk), gain(Lanes::chunk);
    std::vector<uint64_t> kept(Lanes::chunk);
    uint64_t state_bits = 1;
    for(double& x : u)
    {
      state_bits = state_bits * 6364136223846793005ull + 1442695040888963407ull;
      x = 100 * (1e-6 + (0.3 - 1e-6) * static_cast<double>(state_bits >> 11) * 0x1p-53);
    }
    for(auto _ : state)
    {
      evaluate(u.data(), 1, gain.data(), kept.data(), Lanes::chunk, shape);
      benchmark::DoNotOptimize(gain.data());
      benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * Lanes::chunk,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

  void BM_GainTableFullPass(benchmark::State& state)
  {
    GainColoredExpanderFilter<double> filter(1, 131072, 1024);
    configure(filter);
    for(auto _ : state)
    {
      filter.recompute_gain_table();
      benchmark::DoNotOptimize(filter.get_table());
      benchmark::ClobberMemory();
    }
    state.counters["entries"] = filter.get_table_size();
  }

  using Expander = GainColoredExpanderFilter<double>;
  constexpr double rate = 48000;

  // A curve made on the workers' cores, so that the pool's threads it starts run there, fed by a still
  // source.
  struct AutomatedCurve
  {
    StillSource source{1, 1e-6, 0.3};
    std::unique_ptr<Expander> curve;

    explicit AutomatedCurve(const cpu_set_t& workers)
    {
      {
        const BenchMachine::OnCore on(workers);
        curve = std::make_unique<Expander>(1, 131072, 1024);
      }
      curve->set_input_sampling_rate(48000);
      curve->set_input_port(0, source, 0);
      configure(*curve);
      curve->wait_for_table();
    }
    /// What a host's automated block does: a new ratio, then the block.
    void automated_block(int64_t frames, long n)
    {
      curve->set_ratio(n % 2 == 0 ? 3 : 5);
      curve->process(frames);
    }
  };

  /// Seconds from `since` until each curve of `curves` no longer refills, polled every 50 us, in
  /// increasing order.
  std::vector<double> until_tables_back(const std::vector<AutomatedCurve*>& curves, double since)
  {
    std::vector<double> back(curves.size(), -1);
    for(size_t left = curves.size(); left > 0;)
    {
      for(size_t c = 0; c < curves.size(); ++c)
      {
        if(back[c] < 0 && !curves[c]->curve->is_recomputing())
        {
          back[c] = BenchMachine::wall() - since;
          --left;
        }
      }
      BenchMachine::sleep_until(BenchMachine::wall() + 50e-6);
    }
    std::sort(back.begin(), back.end());
    return back;
  }

  double median_of(const std::vector<double>& sorted)
  {
    const size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  /// Blocks paced in real time at 48 kHz on one core, "Ratio" changed before every block (every_ms 0) or
  /// before the first block `every_ms` after the last change, for two seconds and up to a change; the
  /// refill worker on another core. The worker's CPU time as a share of a core, the block's own CPU
  /// time, and the time from the last change until the table is back (a pass plus the settling, or a
  /// pass alone for a change long after the last one).
  void BM_RefillUnderAutomation(benchmark::State& state)
  {
    const int64_t frames = state.range(0);
    const double every = 1e-3 * static_cast<double>(state.range(1));
    const BenchMachine::TwoCores cores;
    AutomatedCurve automated(BenchMachine::only(cores.workers));
    const BenchMachine::OnCore on(cores.audio);
    const double period = static_cast<double>(frames) / rate;
    double worker = 0, span = 0, blocks_cpu = 0, back = 0;
    long blocks = 0, changes = 0;
    for(auto _ : state)
    {
      const double process0 = BenchMachine::process_cpu(), own0 = BenchMachine::thread_cpu();
      const double start = BenchMachine::wall();
      double next = start, last_change = start - every;
      // Ended by a change, so that the time until the table is back counts from it.
      for(bool ended = false; !ended; ++blocks)
      {
        const double now = BenchMachine::wall();
        const double before = BenchMachine::thread_cpu();
        const bool change = now >= last_change + every;
        if(change)
        {
          last_change = now;
          automated.automated_block(frames, changes++);
        }
        else
          automated.curve->process(frames);
        blocks_cpu += BenchMachine::thread_cpu() - before;
        next += period;
        ended = change && next >= start + 2;
        if(!ended)
          BenchMachine::sleep_until(next);
      }
      span += BenchMachine::wall() - start;
      worker += (BenchMachine::process_cpu() - process0) - (BenchMachine::thread_cpu() - own0);
      back += until_tables_back({&automated}, last_change).back();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["worker_core_pct"] = 100 * worker / span;
    state.counters["block_us"] = 1e6 * blocks_cpu / static_cast<double>(blocks);
    state.counters["back_ms"] = 1e3 * back / runs;
    state.counters["changes"] = static_cast<double>(changes) / runs;
  }

  /// Fifty curves (fifty instances' "Ratio ch1") made on every core but the audio thread's, automated at
  /// once in a round-robin paced at block 512, and one more changed once halfway: every worker's CPU
  /// time as a share of a core, the time until that one change's table is back, and once the automation
  /// stops, until each of the fifty tables is back (the median and the last), with the pool's threads.
  void BM_RefillManyAutomated(benchmark::State& state)
  {
    const int count = static_cast<int>(state.range(0));
    constexpr int64_t frames = 512;
    const BenchMachine::TwoCores cores;
    const double threads0 = BenchMachine::threads();
    std::vector<std::unique_ptr<AutomatedCurve>> curves;
    for(int c = 0; c <= count; ++c)
      curves.push_back(std::make_unique<AutomatedCurve>(cores.all_workers));
    AutomatedCurve& edited = *curves.back();
    std::vector<AutomatedCurve*> automated;
    for(int c = 0; c < count; ++c)
      automated.push_back(curves[static_cast<size_t>(c)].get());
    const BenchMachine::OnCore on(cores.audio);
    const double period = static_cast<double>(frames) / rate;
    double worker = 0, span = 0, edit = 0, median = 0, last = 0;
    for(auto _ : state)
    {
      const double process0 = BenchMachine::process_cpu(), own0 = BenchMachine::thread_cpu();
      const double start = BenchMachine::wall();
      double next = start, last_change = start, edited_at = -1, edit_back = -1;
      for(long n = 0; next < start + 2; ++n)
      {
        last_change = BenchMachine::wall();
        for(AutomatedCurve* curve : automated)
          curve->automated_block(frames, n);
        if(edited_at < 0 && next >= start + 0.5)
        {
          edited.curve->set_ratio(6 + static_cast<double>(state.iterations() % 2));
          edited_at = BenchMachine::wall();
        }
        next += period;
        // Between the blocks, the edited curve's table looked for every 50 us until it is back.
        while(edited_at >= 0 && edit_back < 0 && BenchMachine::wall() < next)
        {
          if(!edited.curve->is_recomputing())
            edit_back = BenchMachine::wall() - edited_at;
          else
            BenchMachine::sleep_until(BenchMachine::wall() + 50e-6);
        }
        BenchMachine::sleep_until(next);
      }
      span += BenchMachine::wall() - start;
      worker += (BenchMachine::process_cpu() - process0) - (BenchMachine::thread_cpu() - own0);
      if(edit_back < 0)
        edit_back = until_tables_back({&edited}, edited_at).back();
      edit += edit_back;
      const std::vector<double> back = until_tables_back(automated, last_change);
      median += median_of(back);
      last += back.back();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["worker_core_pct"] = 100 * worker / span;
    state.counters["one_edit_ms"] = 1e3 * edit / runs;
    state.counters["median_back_ms"] = 1e3 * median / runs;
    state.counters["last_back_ms"] = 1e3 * last / runs;
    state.counters["threads"] = BenchMachine::threads() - threads0;
    state.counters["worker_cores"] = cores.worker_cores;
  }

  /// Fifty still curves all changed at once, refilled by the process's pool (design 0) or each by a
  /// thread of its own (design 1: fifty threads made beforehand on the workers' cores, all woken at
  /// once, each running its curve's pass as a thread per curve would): the time from the change until
  /// each table is back, the median and the last, and the threads each design holds.
  void BM_RefillManyEdits(benchmark::State& state)
  {
    const int count = static_cast<int>(state.range(0));
    const bool own_threads = state.range(1) != 0;
    const BenchMachine::TwoCores cores;
    const double threads0 = BenchMachine::threads();
    std::vector<std::unique_ptr<AutomatedCurve>> curves;
    std::vector<AutomatedCurve*> all;
    for(int c = 0; c < count; ++c)
    {
      curves.push_back(std::make_unique<AutomatedCurve>(cores.all_workers));
      all.push_back(curves.back().get());
    }
    const double pool_threads = BenchMachine::threads() - threads0;
    std::atomic<int> round{0};
    std::atomic<bool> ending{false};
    std::vector<std::atomic<double>> done(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    if(own_threads)
    {
      const BenchMachine::OnCore on(cores.all_workers);
      for(int c = 0; c < count; ++c)
      {
        threads.emplace_back([&, c] {
          for(int seen = 0;;)
          {
            round.wait(seen);
            if(ending.load())
              return;
            seen = round.load();
            curves[static_cast<size_t>(c)]->curve->recompute_gain_table();
            done[static_cast<size_t>(c)].store(BenchMachine::wall());
          }
        });
      }
    }
    const BenchMachine::OnCore on(cores.audio);
    double median = 0, last = 0, first = 0;
    for(auto _ : state)
    {
      const double start = BenchMachine::wall();
      std::vector<double> back;
      if(own_threads)
      {
        for(std::atomic<double>& at : done)
          at.store(-1);
        ++round;
        round.notify_all();
        for(const std::atomic<double>& at : done)
        {
          while(at.load() < 0)
            BenchMachine::sleep_until(BenchMachine::wall() + 50e-6);
          back.push_back(at.load() - start);
        }
        std::sort(back.begin(), back.end());
      }
      else
      {
        for(AutomatedCurve* curve : all)
          curve->curve->set_ratio(3 + static_cast<double>(state.iterations() % 2));
        back = until_tables_back(all, start);
      }
      first += back.front();
      median += median_of(back);
      last += back.back();
      // Every edit after a quiet time, which the pool serves at once: past nine times the last pass's
      // length after it.
      std::this_thread::sleep_for(std::chrono::duration<double>(10 * back.back()));
    }
    ending.store(true);
    ++round;
    round.notify_all();
    for(std::thread& thread : threads)
      thread.join();
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_back_ms"] = 1e3 * first / runs;
    state.counters["median_back_ms"] = 1e3 * median / runs;
    state.counters["last_back_ms"] = 1e3 * last / runs;
    state.counters["threads"] = own_threads ? count : pool_threads;
    state.counters["worker_cores"] = cores.worker_cores;
  }

  /// What a thread per curve would hold: `count` threads that each evaluate the curve a little, as a
  /// pass does, then sleep until woken, as an idle worker does; the resident and virtual memory and the
  /// threads they add, and the time to make them.
  void BM_ThreadPerCurveCost(benchmark::State& state)
  {
    const int count = static_cast<int>(state.range(0));
    Expander curve(1, 4096, 64);
    configure(curve);
    curve.wait_for_table();
    double resident = 0, address_space = 0, threads = 0, made = 0;
    for(auto _ : state)
    {
      const double resident0 = BenchMachine::resident_mb(), virtual0 = BenchMachine::virtual_mb();
      const double threads0 = BenchMachine::threads();
      std::atomic<bool> go{false};
      std::atomic<int> ready{0};
      std::vector<std::thread> workers;
      const double start = BenchMachine::wall();
      for(int n = 0; n < count; ++n)
      {
        workers.emplace_back([&] {
          double entries[256];
          for(int i = 0; i < 256; ++i)
            entries[i] = curve.compute_gain(i / 64.0);
          benchmark::DoNotOptimize(entries);
          ++ready;
          go.wait(false);
        });
      }
      made += BenchMachine::wall() - start;
      while(ready.load() < count)
        std::this_thread::yield();
      resident += BenchMachine::resident_mb() - resident0;
      address_space += BenchMachine::virtual_mb() - virtual0;
      threads += BenchMachine::threads() - threads0;
      go.store(true);
      go.notify_all();
      for(std::thread& worker : workers)
        worker.join();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["resident_mb"] = resident / runs;
    state.counters["virtual_mb"] = address_space / runs;
    state.counters["threads"] = threads / runs;
    state.counters["made_ms"] = 1e3 * made / runs;
  }

  // Both sections' detectors (power, curve on its table, smoother) under a sink, one filter after the
  // other or registered as the fused pair; per frame of two channels.
  void BM_Detectors(benchmark::State& state)
  {
    const bool fused = state.range(0) != 0;
    StillSource source(2, -1.0, 1.0);
    source.set_input_sampling_rate(48000);
    PowerFilter<double> power[2];
    GainColoredExpanderFilter<double> curve[2]{{1, 131072, 1024}, {1, 131072, 1024}};
    AttackReleaseFilter<double> smoother[2];
    DetectorChain<double> chain[2]{{power[0], curve[0], smoother[0]}, {power[1], curve[1], smoother[1]}};
    DetectorPair<double> pair{chain[0], chain[1]};
    PipelineGlobalSinkFilter sink;
    sink.set_input_sampling_rate(48000);
    for(int s = 0; s < 2; ++s)
    {
      for(BaseFilter* filter : chain[s].members())
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      power[s].set_input_port(0, source, s);
      curve[s].set_input_port(0, power[s], 0);
      smoother[s].set_input_port(0, curve[s], 0);
      power[s].set_memory(0.999);
      configure(curve[s]);
      smoother[s].set_attack(0.99);
      smoother[s].set_release(0.999);
      sink.add_filter(smoother[s]);
    }
    if(fused)
      sink.add_fused_group(pair);
    for(auto _ : state)
    {
      sink.process(block);
      benchmark::DoNotOptimize(smoother[0].get_output_array(0));
      benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * block;
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
}

BENCHMARK(BM_VolumeFilter);
BENCHMARK(BM_MiddleSideFilter);
BENCHMARK(BM_SumFilter);
BENCHMARK(BM_ApplyGainFilter);
BENCHMARK(BM_DryWetFilter);
BENCHMARK(BM_PowerFilter);
BENCHMARK(BM_AttackReleaseFilter);
BENCHMARK(BM_GainCurveTablePath);
BENCHMARK(BM_GainCurveDirectPath);
BENCHMARK(BM_GainCurveLanes)->ArgNames({"lanes", "colored"})->ArgsProduct({{2, 4}, {1, 0}});
BENCHMARK(BM_GainTableFullPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detectors)->ArgName("fused")->Arg(0)->Arg(1);
BENCHMARK(BM_RefillUnderAutomation)->ArgNames({"block", "every_ms"})->Args({64, 0})->Args({512, 0})->Args({512, 20})->Args({512, 40})->Args({512, 60})->Args({512, 80})->Args({512, 100})->Args({512, 120})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillManyAutomated)->ArgName("curves")->Arg(50)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillManyEdits)->ArgNames({"curves", "thread_per_curve"})->ArgsProduct({{50}, {0, 1}})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadPerCurveCost)->ArgName("threads")->Arg(400)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
