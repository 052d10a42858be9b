#include "core/PipelineGlobalSinkFilter.h"

#include <algorithm>
#include <stdexcept>

namespace Sonel
{
  PipelineGlobalSinkFilter::PipelineGlobalSinkFilter()
    : BaseFilter(0, 0)
  {
    // Rebuilt on the audio thread after a switch rewires the graph: it must never allocate.
    order.reserve(order_capacity);
  }

  void PipelineGlobalSinkFilter::add_filter(BaseFilter& filter)
  {
    if(std::find(filters.begin(), filters.end(), &filter) == filters.end())
    {
      filters.push_back(&filter);
      order_usable = false;
      order_version = topology_version() - 1;
    }
  }

  // Post-order from each registered filter, sources in port order: the order in which the
  // recursive pull computes them. Marks with the visited flags and clears them afterwards.
  bool PipelineGlobalSinkFilter::append_upstream(BaseFilter* filter)
  {
    if(filter->visited)
      return true;
    filter->visited = true;
    if(filter->output_sampling_rate != input_sampling_rate || filter->input_sampling_rate != input_sampling_rate)
      return false;
    for(const auto& [source, port] : filter->connections)
    {
      if(source == nullptr || port >= source->output_port_count || !append_upstream(source))
        return false;
    }
    if(order.size() == order_capacity)
      return false;
    order.push_back(filter);
    return true;
  }

  void PipelineGlobalSinkFilter::rebuild_order()
  {
    order.clear();
    order_usable = true;
    for(BaseFilter* filter : filters)
      order_usable = order_usable && append_upstream(filter);
    for(BaseFilter* filter : filters)
      filter->clear_visited();
    order_version = topology_version();
  }

  int PipelineGlobalSinkFilter::get_sample_type() const
  {
    return 0;
  }

  void PipelineGlobalSinkFilter::gather_inputs(int64_t)
  {
  }

  void PipelineGlobalSinkFilter::ensure_output_buffers(int64_t)
  {
  }

  void PipelineGlobalSinkFilter::compute_block(int64_t size)
  {
    // Checked before any filter is marked: each request divides by the input rate.
    if(input_sampling_rate == 0)
      throw std::runtime_error("Input sampling rate is 0, must be non 0 to compute the size requested of the registered filters");
    if(order_version != topology_version())
      rebuild_order();
    if(order_usable)
    {
      // A cycle left unfinished by an error leaves filters marked; the full walk sorts that out.
      bool clean = true;
      for(BaseFilter* filter : order)
        clean = clean && !filter->marked;
      if(clean)
      {
        // Marked pending all at once, as the walk would; computed in the walk's order.
        for(BaseFilter* filter : order)
          filter->pending = true;
        for(BaseFilter* filter : order)
        {
          filter->gather_inputs(size);
          filter->ensure_output_buffers(size);
          filter->compute_block(size);
          filter->pending = false;
          filter->rebuilt = false;
        }
        return;
      }
    }
    for(BaseFilter* filter : filters)
      filter->mark_pending();
    for(BaseFilter* filter : filters)
    {
      const int32_t filter_rate = filter->get_output_sampling_rate();
      filter->process_once(filter_rate == input_sampling_rate
                               ? size
                               : static_cast<int64_t>(filter_rate) * size / input_sampling_rate);
    }
  }
}
