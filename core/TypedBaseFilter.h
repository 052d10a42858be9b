#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BaseFilter.h"

namespace Sonel
{
  /// Sample type code of a sample type (0 int16, 1 int32, 2 int64, 3 float, 4 double).
  template<typename DataType>
  constexpr int sample_type_code();
  template<> constexpr int sample_type_code<int16_t>() { return 0; }
  template<> constexpr int sample_type_code<int32_t>() { return 1; }
  template<> constexpr int sample_type_code<int64_t>() { return 2; }
  template<> constexpr int sample_type_code<float>() { return 3; }
  template<> constexpr int sample_type_code<double>() { return 4; }

  /// Converts `size` samples of the type named by `source_type` into `DataType`.
  /// Integers map to [-1, 1) by their full scale, so -32768 (int16) becomes -1.0.
  template<typename DataType>
  void convert_samples(const void* source, int source_type, DataType* destination, int64_t size);

  /// Base of every filter that carries samples: one array per output port, with `output_history`
  /// samples kept in front of sample 0, and one array per input port, read in place from the
  /// source when it already holds the samples in this type with enough history, copied otherwise.
  /// A filter's output arrays are its own and never overlap the arrays it reads.
  template<typename DataType>
  class TypedBaseFilter : public BaseFilter
  {
  public:
    TypedBaseFilter(int32_t nb_input_ports, int32_t nb_output_ports);
    ~TypedBaseFilter() override;

    void set_input_port_count(int32_t count) override;
    void set_output_port_count(int32_t count) override;
    int get_sample_type() const final;
    void reconfigure() override;

    const void* get_output_samples(int32_t port) const override;
    /// The output arrays, and the input arrays of the ports that copy their current source.
    void reserve_block(int64_t size) override;

    /// Sample 0 of the current block of a port (history lies at negative indices).
    const DataType* get_input_array(int32_t port) const { return inputs[static_cast<size_t>(port)]; }
    const DataType* get_output_array(int32_t port) const { return outputs[static_cast<size_t>(port)]; }
    int64_t get_input_capacity(int32_t port) const { return input_capacity[static_cast<size_t>(port)]; }
    int64_t get_output_capacity(int32_t port) const { return output_capacity[static_cast<size_t>(port)]; }

    /// The arrays of the block being computed, once it is prepared (inputs gathered, outputs made
    /// ready): what a loop computing this filter together with others reads, and writes in its place.
    struct Block
    {
      const DataType* const* inputs;
      DataType* const* outputs;
    };
    Block prepared_block() const { return {inputs.data(), outputs.data()}; }

    /// Both preparation steps of a cycle in their order, without a virtual call (the sink's cached order
    /// runs them so for every filter of this type).
    void prepare_block(int64_t size)
    {
      TypedBaseFilter::gather_inputs(size);
      TypedBaseFilter::ensure_output_buffers(size);
    }
    /// prepare_block of a filter whose every input port reads its source in place (the plan of a fused step
    /// has found it so): the sources are not asked again.
    void prepare_block_in_place(int64_t size)
    {
      const auto* connection = connections.data();
      const DataType** input = inputs.data();
      const auto count = static_cast<size_t>(input_port_count);
      for(size_t p = 0; p < count; ++p)
        input[p] = source_array(connection[p]);
      TypedBaseFilter::ensure_output_buffers(size);
    }

  protected:
    // Final: the sink calls them directly. The usual case is inline, the rest out of line.
    void gather_inputs(int64_t size) final
    {
      // Held in locals: the stores into `inputs` could otherwise alias every field read here.
      const auto* connection = connections.data();
      const DataType** input = inputs.data();
      const int32_t history = input_history;
      const auto count = static_cast<size_t>(input_port_count);
      for(size_t p = 0; p < count; ++p)
      {
        // A source carrying arrays of this very type is read straight from its outputs.
        if(!BaseFilter::reads_in_place(sample_type_code<DataType>(), history, *connection[p].first)) [[unlikely]]
          return gather_inputs_from(p, size);
        input[p] = source_array(connection[p]);
      }
    }
    void ensure_output_buffers(int64_t size) final
    {
      const int64_t* capacity = output_capacity.data();
      DataType** output = outputs.data();
      int64_t* last_size = output_last_size.data();
      const int64_t history = output_history;
      const auto count = static_cast<size_t>(output_port_count);
      for(size_t p = 0; p < count; ++p)
      {
        if(capacity[p] < size) [[unlikely]]
          return prepare_outputs_from(p, size);
        // Without history there is nothing to carry over; the filters here keep one sample at most,
        // taken from the last block.
        if(history == 0)
          continue;
        if(history != 1 || last_size[p] == 0) [[unlikely]]
          return prepare_outputs_from(p, size);
        output[p][-1] = output[p][last_size[p] - 1];
        last_size[p] = size;
      }
    }

    std::vector<std::unique_ptr<DataType[]>> input_storage;
    std::vector<const DataType*> inputs;
    std::vector<int64_t> input_capacity;
    std::vector<std::unique_ptr<DataType[]>> output_storage;
    std::vector<DataType*> outputs;
    std::vector<int64_t> output_capacity;

  private:
    /// The output array a connection reads in place.
    static const DataType* source_array(const std::pair<BaseFilter*, int32_t>& connection)
    {
      return static_cast<const TypedBaseFilter*>(connection.first)->outputs[static_cast<size_t>(connection.second)];
    }

    // Length of the last block of each port, whose tail becomes the next block's history.
    std::vector<int64_t> input_last_size;
    std::vector<int64_t> output_last_size;

    void rebuild_inputs();
    void rebuild_outputs();
    // The less common paths of the two preparation steps, kept out of the per-block loops.
    [[gnu::noinline]] void gather_input(size_t port, int64_t size);
    [[gnu::noinline]] void prepare_output(size_t port, int64_t size);
    [[gnu::noinline]] void gather_inputs_from(size_t first_port, int64_t size);
    [[gnu::noinline]] void prepare_outputs_from(size_t first_port, int64_t size);
  };

  extern template class TypedBaseFilter<int16_t>;
  extern template class TypedBaseFilter<int32_t>;
  extern template class TypedBaseFilter<int64_t>;
  extern template class TypedBaseFilter<float>;
  extern template class TypedBaseFilter<double>;
}
