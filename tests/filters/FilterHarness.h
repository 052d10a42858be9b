#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "core/InPointerFilter.h"
#include "core/TypedBaseFilter.h"

namespace Sonel::Testing
{
  using Signals = std::vector<std::vector<double>>;

  /// What a call throws as `Exception`, or "<nothing thrown>".
  template<typename Exception>
  std::string message_of(const std::function<void()>& call)
  {
    try
    {
      call();
    }
    catch(const Exception& e)
    {
      return e.what();
    }
    return "<nothing thrown>";
  }

  /// Feeds planar signals into every input port of a filter and collects what each output
  /// port produces over a sequence of blocks.
  class FilterHarness
  {
  public:
    FilterHarness(TypedBaseFilter<double>& filter, const Signals& signals, int32_t rate = 48000)
      : filter(filter), frames(static_cast<int64_t>(signals.at(0).size()))
    {
      for(const auto& signal : signals)
        samples.insert(samples.end(), signal.begin(), signal.end());
      source = std::make_unique<InPointerFilter<double>>(samples.data(), static_cast<int32_t>(signals.size()), frames, false);
      source->set_output_sampling_rate(rate);
      filter.set_input_sampling_rate(rate);
      filter.set_output_sampling_rate(rate);
      for(int32_t port = 0; port < filter.get_nb_input_ports(); ++port)
        filter.set_input_port(port, *source, port);
    }

    /// Runs the given block sizes from the current position on; the outputs, concatenated.
    Signals run(const std::vector<int64_t>& blocks)
    {
      Signals outputs(static_cast<size_t>(filter.get_nb_output_ports()));
      for(int64_t size : blocks)
      {
        filter.process(size);
        for(int32_t port = 0; port < filter.get_nb_output_ports(); ++port)
        {
          const double* out = filter.get_output_array(port);
          outputs[static_cast<size_t>(port)].insert(outputs[static_cast<size_t>(port)].end(), out, out + size);
        }
      }
      return outputs;
    }

    /// The whole signal as one block.
    Signals run_all() { return run({frames}); }

    /// Starts reading the signals from their beginning again.
    void rewind() { source->set_pointer(samples.data(), frames); }

  private:
    TypedBaseFilter<double>& filter;
    int64_t frames;
    std::vector<double> samples;
    std::unique_ptr<InPointerFilter<double>> source;
  };
}
