#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/TypedBaseFilter.h"

// Per-block cost of a cycle through trivial filters, reported per filter per cycle.
namespace
{
  constexpr int32_t rate = 48000;

  class ConstantSource final : public Sonel::TypedBaseFilter<double>
  {
  public:
    ConstantSource()
      : TypedBaseFilter(0, 1)
    {
    }

  protected:
    void compute_block(int64_t size) override { std::fill(outputs[0], outputs[0] + size, 0.5); }
  };

  /// Copies its one input, or adds its two.
  class Trivial final : public Sonel::TypedBaseFilter<double>
  {
  public:
    explicit Trivial(int32_t nb_inputs)
      : TypedBaseFilter(nb_inputs, 1)
    {
    }

  protected:
    void compute_block(int64_t size) override
    {
      double* __restrict out = outputs[0];
      const double* __restrict first = inputs[0];
      if(input_port_count == 1)
        std::copy(first, first + size, out);
      else
      {
        // Distinct arrays, so the sum vectorises as a real adder's would.
        const double* __restrict second = inputs[1];
        for(int64_t i = 0; i < size; ++i)
          out[i] = first[i] + second[i];
      }
    }
  };

  struct Graph
  {
    std::vector<std::unique_ptr<Sonel::TypedBaseFilter<double>>> filters;

    Sonel::TypedBaseFilter<double>& add(std::unique_ptr<Sonel::TypedBaseFilter<double>> filter)
    {
      filter->set_input_sampling_rate(rate);
      filters.push_back(std::move(filter));
      return *filters.back();
    }
    Sonel::BaseFilter& root() { return *filters.back(); }
  };

  // Source followed by 15 copies in a row: 16 filters.
  Graph make_chain()
  {
    Graph graph;
    auto* previous = &graph.add(std::make_unique<ConstantSource>());
    for(int i = 0; i < 15; ++i)
    {
      auto& next = graph.add(std::make_unique<Trivial>(1));
      next.set_input_port(0, *previous, 0);
      previous = &next;
    }
    return graph;
  }

  // Source followed by 5 diamonds in a row (two copies joined by an adder): 16 filters.
  Graph make_diamonds()
  {
    Graph graph;
    auto* previous = &graph.add(std::make_unique<ConstantSource>());
    for(int i = 0; i < 5; ++i)
    {
      auto& left = graph.add(std::make_unique<Trivial>(1));
      auto& right = graph.add(std::make_unique<Trivial>(1));
      auto& join = graph.add(std::make_unique<Trivial>(2));
      left.set_input_port(0, *previous, 0);
      right.set_input_port(0, *previous, 0);
      join.set_input_port(0, left, 0);
      join.set_input_port(1, right, 0);
      previous = &join;
    }
    return graph;
  }

  template<Graph (*make)()>
  void cycle(benchmark::State& state)
  {
    Graph graph = make();
    const int64_t size = state.range(0);
    graph.root().process(size);
    for(auto _ : state)
    {
      graph.root().process(size);
      benchmark::ClobberMemory();
    }
    // Seconds per filter per cycle (shown with an SI prefix: "n" is ns).
    state.counters["per_filter"] = benchmark::Counter(static_cast<double>(graph.filters.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  }
}

BENCHMARK(cycle<make_chain>)->Name("Chain")->Arg(1)->Arg(64)->Arg(512);
BENCHMARK(cycle<make_diamonds>)->Name("Diamond")->Arg(1)->Arg(64)->Arg(512);
