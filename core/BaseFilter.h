#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Sonel
{
  /// Root of every node of a signal graph: numbered ports, connections, sampling rates,
  /// history lengths and the pending flag that makes each filter compute once per cycle.
  /// Processing is pulled: process() asks the sources first, then computes this filter.
  class BaseFilter
  {
  public:
    BaseFilter(int32_t nb_input_ports, int32_t nb_output_ports);
    virtual ~BaseFilter();

    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

    virtual void set_input_port_count(int32_t count);
    virtual void set_output_port_count(int32_t count);
    virtual void set_latency(int64_t value);
    /// Sample type code of the outputs: 0 int16, 1 int32, 2 int64, 3 float, 4 double.
    virtual int get_sample_type() const = 0;
    /// Drops buffered state; runs after every sampling-rate change.
    virtual void reconfigure();

  protected:
    virtual void compute_block(int64_t size) = 0;
    virtual void gather_inputs(int64_t size) = 0;
    virtual void ensure_output_buffers(int64_t size) = 0;
    virtual void after_reconfigure();

  public:
    /// Sample 0 of the current block of an output port, or nullptr for filters without sample arrays.
    virtual const void* get_output_samples(int32_t port) const;
    /// Makes room now for blocks of up to `size` samples, so that none of them allocates; the streams
    /// and their histories stay as they are. Nothing for filters without sample arrays.
    virtual void reserve_block(int64_t size);

    /// Connects an input port of this filter to an output port of `source`.
    /// Refuses a connection that would close a cycle, leaving the connections as they were.
    void set_input_port(int32_t input_port, BaseFilter* source, int32_t source_output_port);
    void set_input_port(int32_t input_port, BaseFilter& source, int32_t source_output_port)
    {
      set_input_port(input_port, &source, source_output_port);
    }

    void set_input_sampling_rate(int32_t rate);
    void set_output_sampling_rate(int32_t rate);
    int32_t get_input_sampling_rate() const { return input_sampling_rate; }
    int32_t get_output_sampling_rate() const { return output_sampling_rate; }

    int32_t get_nb_input_ports() const { return input_port_count; }
    int32_t get_nb_output_ports() const { return output_port_count; }
    int32_t get_output_history() const { return output_history; }
    int64_t get_latency() const { return latency; }
    bool is_pending() const { return pending; }
    /// Whether the input port is read straight from its source's output array, without a copy:
    /// both carry arrays of the same type and the source keeps enough history.
    bool reads_in_place(int32_t input_port) const
    {
      const auto& [source, source_port] = connections.at(static_cast<size_t>(input_port));
      return source != nullptr && reads_in_place(array_type, input_history, *source);
    }
    /// Source filter and its output port feeding an input port; (nullptr, -1) while unconnected.
    std::pair<BaseFilter*, int32_t> get_connection(int32_t input_port) const { return connections.at(input_port); }

    /// One whole cycle: mark this filter and its upstream graph pending, then compute.
    void process(int64_t size);
    void mark_pending();
    void process_once(int64_t size);

  protected:
    /// The rule of reads_in_place for a reader carrying arrays of `reader_type` (-1: none) that
    /// keeps `reader_history` samples of input history.
    static bool reads_in_place(int32_t reader_type, int32_t reader_history, const BaseFilter& source)
    {
      return reader_type >= 0 && source.array_type == reader_type && reader_history <= source.output_history;
    }

    int32_t input_port_count;
    int32_t output_port_count;
    int32_t input_sampling_rate = 0;
    int32_t output_sampling_rate = 0;
    std::vector<std::pair<BaseFilter*, int32_t>> connections;
    int32_t input_history = 0;
    int32_t output_history = 0;
    int64_t latency = 0;

    /// How many times this filter's connections, port counts or rates have changed: the sum over a
    /// graph's filters changes whenever that graph's topology does, so that a walk of it can be cached
    /// until then, whatever other graphs do.
    uint64_t topology_changes() const { return changes; }

  private:
    template<typename DataType>
    friend class TypedBaseFilter;
    friend class PipelineGlobalSinkFilter;

    uint64_t changes = 0;
    void topology_changed() { ++changes; }
    // Set by TypedBaseFilter, whose consumers of the same type then read its outputs without a virtual call.
    int32_t array_type = -1;

    bool reaches(const BaseFilter* target);
    void clear_visited();
    bool visited = false;
    // Marked in the current cycle and not yet asked for its block.
    bool marked = false;
    // Not yet computed in the current cycle; beside rebuilt, which is cleared with it.
    bool pending = true;
    // Buffers dropped since the last computed block: such a filter computes when asked even if a
    // failed cycle left it unmarked, so nobody reads its freed arrays.
    bool rebuilt = false;
  };
}
