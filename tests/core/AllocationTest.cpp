#include <vector>

#include <gtest/gtest.h>

#include "core/InPointerFilter.h"
#include "core/OutPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "tests/support/AllocationCounter.h"

namespace
{
  constexpr int32_t rate = 44100;

  /// Sums its inputs, with one sample of output history (y[i] = sum + y[i-1] / 2) so history moves run.
  class Leaky final : public Sonel::TypedBaseFilter<double>
  {
  public:
    explicit Leaky(int32_t nb_inputs, int32_t in_history = 0)
      : TypedBaseFilter(nb_inputs, 1)
    {
      input_history = in_history;
      output_history = 1;
    }

  protected:
    void compute_block(int64_t size) override
    {
      for(int64_t i = 0; i < size; ++i)
      {
        double sum = outputs[0][i - 1] / 2;
        for(int32_t p = 0; p < input_port_count; ++p)
          sum += inputs[static_cast<size_t>(p)][i - input_history];
        outputs[0][i] = sum;
      }
    }
  };

  /// Stereo graph: per channel a chain of two filters, then a diamond whose one branch copies its input
  /// (input history 2 beyond the source's 1), joined and sent to the output endpoint through the sink.
  struct Graph
  {
    Sonel::InPointerFilter<double> in{nullptr, 2, 0, false};
    Sonel::OutPointerFilter<double> out{nullptr, 2, 0, false};
    Sonel::PipelineGlobalSinkFilter sink;
    Leaky chain_a[2]{Leaky(1), Leaky(1)};
    Leaky chain_b[2]{Leaky(1), Leaky(1)};
    Leaky branch_a[2]{Leaky(1), Leaky(1)};
    Leaky branch_b[2]{Leaky(1, 2), Leaky(1, 2)};
    Leaky join[2]{Leaky(2), Leaky(2)};

    std::vector<Sonel::BaseFilter*> all{&in, &out, &sink};  // every filter, the rest added below

    Graph()
    {
      for(int c = 0; c < 2; ++c)
        all.insert(all.end(), {&chain_a[c], &chain_b[c], &branch_a[c], &branch_b[c], &join[c]});
      for(auto* filter : all)
        filter->set_input_sampling_rate(rate);
      for(int32_t c = 0; c < 2; ++c)
      {
        chain_a[c].set_input_port(0, in, c);
        chain_b[c].set_input_port(0, chain_a[c], 0);
        branch_a[c].set_input_port(0, chain_b[c], 0);
        branch_b[c].set_input_port(0, chain_b[c], 0);
        join[c].set_input_port(0, branch_a[c], 0);
        join[c].set_input_port(1, branch_b[c], 0);
        out.set_input_port(c, join[c], 0);
      }
      sink.add_filter(out);
    }

    void run(std::vector<double>& input, std::vector<double>& output, int64_t size)
    {
      in.set_pointer(input.data(), size);
      out.set_pointer(output.data(), size);
      sink.process(size);
    }
  };
}

TEST(CoreAllocations, SteadyStateCyclesAllocateNothing)
{
  Graph graph;
  std::vector<double> input(2 * 1024, 0.25), output(2 * 1024);
  graph.run(input, output, 512);

  AllocationCounter::start_all_threads();
  for(int cycle = 0; cycle < 50; ++cycle)
  {
    for(const int64_t size : {512, 64, 1, 300, 0, 512})
      graph.run(input, output, size);
  }
  AllocationCounter::stop();
  EXPECT_EQ(AllocationCounter::count(), 0);
  EXPECT_NE(output[0], 0.0);

  // A larger block than any before grows the arrays: the counter sees it.
  AllocationCounter::start_all_threads();
  graph.run(input, output, 1024);
  AllocationCounter::stop();
  EXPECT_GT(AllocationCounter::count(), 0);
  AllocationCounter::start_all_threads();
  graph.run(input, output, 1024);
  AllocationCounter::stop();
  EXPECT_EQ(AllocationCounter::count(), 0);

  // Grown ahead, the copied inputs' arrays too, the larger block allocates nothing.
  std::vector<double> longer_input(2 * 2048, 0.25), longer_output(2 * 2048);
  for(Sonel::BaseFilter* filter : graph.all)
    filter->reserve_block(2048);
  AllocationCounter::start_all_threads();
  graph.run(longer_input, longer_output, 2048);
  AllocationCounter::stop();
  EXPECT_EQ(AllocationCounter::count(), 0);
}
