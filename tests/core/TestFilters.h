#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/TypedBaseFilter.h"

// Small filters that only the core's tests use.
namespace SonelTest
{
  /// Source whose output port p carries the stream 1, 2, 3, ... plus 1000 × p; counts its blocks.
  class RampSource final : public Sonel::TypedBaseFilter<double>
  {
  public:
    explicit RampSource(int32_t nb_outputs = 1, int32_t history = 0)
      : TypedBaseFilter(0, nb_outputs)
    {
      output_history = history;
    }

    int computes = 0;
    std::vector<int64_t> sizes;
    double next = 1;

  protected:
    void compute_block(int64_t size) override
    {
      ++computes;
      sizes.push_back(size);
      for(int32_t p = 0; p < output_port_count; ++p)
      {
        for(int64_t i = 0; i < size; ++i)
          outputs[static_cast<size_t>(p)][i] = next + static_cast<double>(i) + 1000.0 * p;
      }
      next += static_cast<double>(size);
    }
  };

  /// Source over any sample type repeating a fixed list of samples on its one output.
  template<typename T>
  class TypedSource final : public Sonel::TypedBaseFilter<T>
  {
  public:
    explicit TypedSource(std::vector<T> samples)
      : Sonel::TypedBaseFilter<T>(0, 1), samples(std::move(samples))
    {
    }

  protected:
    void compute_block(int64_t size) override
    {
      for(int64_t i = 0; i < size; ++i)
        this->outputs[0][i] = samples[static_cast<size_t>(i) % samples.size()];
    }

  private:
    std::vector<T> samples;
  };

  /// Writes the sum of its inputs on every output port and records what it saw when it computed:
  /// the block sizes, the history in front of input 0 and output 0, and input 0's block.
  class Probe final : public Sonel::TypedBaseFilter<double>
  {
  public:
    explicit Probe(int32_t nb_inputs = 1, int32_t in_history = 0, int32_t out_history = 0, int32_t nb_outputs = 1)
      : TypedBaseFilter(nb_inputs, nb_outputs)
    {
      input_history = in_history;
      output_history = out_history;
    }

    int computes = 0;
    /// Throws from its next blocks instead of computing.
    bool fails = false;
    std::vector<int64_t> sizes;
    std::vector<double> seen_input_history;
    std::vector<double> seen_output_history;
    std::vector<double> seen_input;
    std::vector<double> last_output;

  protected:
    void compute_block(int64_t size) override
    {
      if(fails)
        throw std::runtime_error("probe fails");
      ++computes;
      sizes.push_back(size);
      const int64_t input_size = static_cast<int64_t>(input_sampling_rate) * size / output_sampling_rate;
      seen_input_history.clear();
      seen_output_history.clear();
      seen_input.clear();
      if(input_port_count > 0)
      {
        for(int64_t i = -input_history; i < 0; ++i)
          seen_input_history.push_back(inputs[0][i]);
        seen_input.assign(inputs[0], inputs[0] + input_size);
      }
      if(output_port_count > 0)
      {
        for(int64_t i = -output_history; i < 0; ++i)
          seen_output_history.push_back(outputs[0][i]);
      }
      last_output.assign(static_cast<size_t>(size), 0.0);
      for(int32_t p = 0; p < input_port_count; ++p)
      {
        for(int64_t i = 0; i < size && i < input_size; ++i)
          last_output[static_cast<size_t>(i)] += inputs[static_cast<size_t>(p)][i];
      }
      for(int32_t p = 0; p < output_port_count; ++p)
        std::copy(last_output.begin(), last_output.end(), outputs[static_cast<size_t>(p)]);
    }
  };

  /// Sets both rates of every filter, as a graph's owner does in one sweep.
  template<typename... Filters>
  void set_rates(int32_t rate, Filters&... filters)
  {
    (filters.set_input_sampling_rate(rate), ...);
    (filters.set_output_sampling_rate(rate), ...);
  }
}
