#include "core/BaseFilter.h"

#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>

namespace Sonel
{
  namespace
  {
    // Kept out of line so the cycle path stays small.
    [[noreturn, gnu::noinline, gnu::cold]] void throw_not_connected(int32_t port)
    {
      throw std::runtime_error("Input port " + boost::lexical_cast<std::string>(port) + " is not connected");
    }

    [[noreturn, gnu::noinline, gnu::cold]] void throw_runtime_error(const char* message)
    {
      throw std::runtime_error(message);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void throw_negative_size()
    {
      throw std::invalid_argument("Block size must not be negative");
    }
  }

  BaseFilter::BaseFilter(int32_t nb_input_ports, int32_t nb_output_ports)
    : input_port_count(nb_input_ports), output_port_count(nb_output_ports),
      connections(static_cast<size_t>(nb_input_ports), {nullptr, -1})
  {
  }

  BaseFilter::~BaseFilter() = default;

  void BaseFilter::set_input_port_count(int32_t count)
  {
    connections.resize(static_cast<size_t>(count), {nullptr, -1});
    input_port_count = count;
    topology_changed();
  }

  void BaseFilter::set_output_port_count(int32_t count)
  {
    output_port_count = count;
    rebuilt = true;
    topology_changed();
  }

  void BaseFilter::set_latency(int64_t value)
  {
    latency = value;
  }

  void BaseFilter::reconfigure()
  {
    rebuilt = true;
    after_reconfigure();
  }

  void BaseFilter::after_reconfigure()
  {
  }

  const void* BaseFilter::get_output_samples(int32_t) const
  {
    return nullptr;
  }

  void BaseFilter::reserve_block(int64_t)
  {
  }

  // Depth-first search upstream that marks what it visits, so shared filters are walked once
  // and nothing is allocated (connections are re-made from the audio thread).
  bool BaseFilter::reaches(const BaseFilter* target)
  {
    if(this == target)
      return true;
    if(visited)
      return false;
    visited = true;
    for(const auto& [source, port] : connections)
    {
      if(source != nullptr && source->reaches(target))
        return true;
    }
    return false;
  }

  void BaseFilter::clear_visited()
  {
    if(!visited)
      return;
    visited = false;
    for(const auto& [source, port] : connections)
    {
      if(source != nullptr)
        source->clear_visited();
    }
  }

  void BaseFilter::set_input_port(int32_t input_port, BaseFilter* source, int32_t source_output_port)
  {
    if(source == nullptr || source_output_port < 0 || source_output_port >= source->output_port_count)
      throw std::runtime_error("Output port does not exist for this filter");
    if(input_port < 0 || input_port >= input_port_count)
      throw std::runtime_error("Input port doesn't exist for this filter");

    const bool closes_cycle = source->reaches(this);
    source->clear_visited();
    if(closes_cycle)
      throw std::runtime_error("Connection refused: it would create a cycle in the filter graph");

    connections[static_cast<size_t>(input_port)] = {source, source_output_port};
    topology_changed();

    if(source->output_sampling_rate != input_sampling_rate)
      throw std::runtime_error("Input sample rate from this filter must be equal to the output sample rate of the connected filter");
  }

  void BaseFilter::set_input_sampling_rate(int32_t rate)
  {
    input_sampling_rate = rate;
    if(output_sampling_rate == 0)
      output_sampling_rate = rate;
    topology_changed();
    reconfigure();
  }

  void BaseFilter::set_output_sampling_rate(int32_t rate)
  {
    output_sampling_rate = rate;
    topology_changed();
    reconfigure();
  }

  void BaseFilter::process(int64_t size)
  {
    if(size < 0)
      throw_negative_size();
    mark_pending();
    process_once(size);
  }

  // Marking stops at filters already marked in this cycle rather than at every pending one: a filter
  // left pending outside the computed graph (say, one that has never run) must not hide its sources,
  // which may have computed since, when a switch brings it in.
  void BaseFilter::mark_pending()
  {
    if(marked)
      return;
    marked = true;
    for(const auto& [source, port] : connections)
    {
      if(source != nullptr)
        source->mark_pending();
    }
    pending = true;
  }

  void BaseFilter::process_once(int64_t size)
  {
    if(size < 0)
      throw_negative_size();
    if(size == 0)
      return;
    if(output_sampling_rate == 0)
      throw_runtime_error("Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
    marked = false;
    if(!pending && !rebuilt)
      return;

    // Equal rates give the block size itself; skip the division on that common path.
    const int64_t input_size = input_sampling_rate == output_sampling_rate
                                   ? size
                                   : static_cast<int64_t>(input_sampling_rate) * size / output_sampling_rate;
    for(int32_t port = 0; port < input_port_count; ++port)
    {
      const auto [source, source_port] = connections[static_cast<size_t>(port)];
      if(source == nullptr)
        throw_not_connected(port);
      // The source may have lost that port since the connection was made.
      if(source_port >= source->output_port_count)
        throw_runtime_error("Output port does not exist for this filter");
      source->process_once(input_size);
    }

    gather_inputs(input_size);
    ensure_output_buffers(size);
    compute_block(size);
    pending = false;
    rebuilt = false;
  }
}
