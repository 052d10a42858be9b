// Pulls a generated sine through a small graph of the signal core and prints what happened.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/InPointerFilter.h"
#include "core/OutPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "tools/HelperLine.h"

namespace
{
  constexpr int32_t rate = 48000;
  constexpr double pi = 3.14159265358979323846;

  /// Multiplies its input by a fixed factor.
  class HalfGain final : public Sonel::TypedBaseFilter<double>
  {
  public:
    HalfGain()
      : TypedBaseFilter(1, 1)
    {
    }

  protected:
    void compute_block(int64_t size) override
    {
      for(int64_t i = 0; i < size; ++i)
        outputs[0][i] = 0.5 * inputs[0][i];
    }
  };

  /// One-pole low-pass; its last output of the previous block arrives as history.
  class Smoother final : public Sonel::TypedBaseFilter<double>
  {
  public:
    // One input port and one output port, like the gain.
    Smoother()
      : TypedBaseFilter(1, 1)
    {
      // Keeps one earlier output sample readable at index -1, which compute_block needs for the
      // first sample of a block.
      output_history = 1;
    }
    // Counts compute_block calls, so that main can print it beside its own count of sink calls.
    int blocks = 0;

  protected:
    void compute_block(int64_t size) override
    {
      ++blocks;
      // Moves a tenth of the way from the previous output to the input: a constant input of 1
      // after an output of 0 gives 0.1, 0.19, 0.271. The loop must run upwards, since each sample
      // builds on the one before; at i = 0 that is the last one of the previous block.
      for(int64_t i = 0; i < size; ++i)
        outputs[0][i] = outputs[0][i - 1] + 0.1 * (inputs[0][i] - outputs[0][i - 1]);
    }
  };

  // Takes magnitudes, so a negative swing counts too; an empty vector gives 0.
  double peak(const std::vector<double>& samples)
  {
    double result = 0;
    for(const double x : samples)
      result = std::max(result, std::abs(x));
    return result;
  }
}

int main(int argc, char** argv)
{
  const DravelinTools::HelperProgram program{
      "dravelin-demo", "",
      "Pulls a generated sine through a small graph of the signal core (a gain and a smoother) and\n"
      "prints what happened, block by block. Takes no arguments.\n"};
  DravelinTools::expect_files(program, DravelinTools::parse_helper_line(argc, argv, program), 0);

  constexpr int64_t total = 1000;
  constexpr int64_t block = 256;
  std::vector<double> input(total), output(total, 0.0);
  for(int64_t i = 0; i < total; ++i)
    input[static_cast<size_t>(i)] = std::sin(2 * pi * 440.0 * static_cast<double>(i) / rate);

  // Starts with no buffer and size 0; the loop below supplies both before each process call.
  Sonel::InPointerFilter<double> source(nullptr, 1, 0, false);
  HalfGain gain;
  Smoother smoother;
  Sonel::OutPointerFilter<double> destination(nullptr, 1, 0, false);
  Sonel::PipelineGlobalSinkFilter sink;
  for(Sonel::BaseFilter* filter : std::initializer_list<Sonel::BaseFilter*>{&source, &gain, &smoother, &destination, &sink})
    filter->set_input_sampling_rate(rate);
  // Each filter is told where its input comes from, so the chain is wired from consumer to
  // producer and the sink needs only the last filter.
  gain.set_input_port(0, source, 0);
  smoother.set_input_port(0, gain, 0);
  destination.set_input_port(0, smoother, 0);
  sink.add_filter(destination);

  std::printf("graph: in-pointer -> gain 0.5 -> one-pole smoother -> out-pointer, driven by the sink at %d Hz\n", rate);
  int blocks = 0;
  for(int64_t start = 0; start < total; start += block)
  {
    // The last block is shorter: 1000 samples make three blocks of 256 and one of 232, which keeps
    // both pointers inside their vectors.
    const int64_t size = std::min(block, total - start);
    // Both ends must move to the same stretch of samples before the sink pulls, or output would
    // land at the wrong offset.
    source.set_pointer(input.data() + start, size);
    destination.set_pointer(output.data() + start, size);
    sink.process(size);
    ++blocks;
    std::printf("block %d: %lld samples, last output %.6f\n", blocks, static_cast<long long>(size),
                output[static_cast<size_t>(start + size - 1)]);
  }

  std::printf("%d blocks, %lld samples, smoother computed %d blocks\n", blocks, static_cast<long long>(total),
              smoother.blocks);
  // A 440 Hz cycle lasts about 109 samples at this rate, so 27 is near the first crest and 54 near
  // the zero crossing after it; 999 is the last valid index.
  for(const int64_t i : {0, 1, 2, 27, 54, 500, 999})
    std::printf("  sample %4lld: in % .6f  out % .6f\n", static_cast<long long>(i), input[static_cast<size_t>(i)],
                output[static_cast<size_t>(i)]);
  std::printf("peak in %.6f, peak out %.6f\n", peak(input), peak(output));
  return 0;
}
