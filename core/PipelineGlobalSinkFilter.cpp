#include "core/PipelineGlobalSinkFilter.h"

#include <algorithm>
#include <stdexcept>

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  PipelineGlobalSinkFilter::PipelineGlobalSinkFilter()
    : BaseFilter(0, 0)
  {
    // Rebuilt on the audio thread after a switch rewires the graph: it must never allocate.
    order.reserve(FusionPlan::order_capacity);
    walked.reserve(FusionPlan::order_capacity);
  }

  void PipelineGlobalSinkFilter::add_fused_group(FusedGroup& group)
  {
    plan.add_group(group);
    order_stale = true;
  }

  void PipelineGlobalSinkFilter::add_filter(BaseFilter& filter)
  {
    if(std::find(filters.begin(), filters.end(), &filter) == filters.end())
    {
      filters.push_back(&filter);
      order_usable = false;
      order_stale = true;
    }
  }

  std::string PipelineGlobalSinkFilter::describe_plan(const std::function<std::string(const BaseFilter&)>& name) const
  {
    return order_usable ? plan.describe(name) : std::string();
  }

  // Post-order from each registered filter, sources in port order: the order in which the
  // recursive pull computes them. Marks with the visited flags and clears them afterwards.
  bool PipelineGlobalSinkFilter::append_upstream(BaseFilter* filter)
  {
    if(filter->visited)
      return true;
    filter->visited = true;
    if(walked.size() == FusionPlan::order_capacity)
      return false;
    walked.push_back(filter);
    if(filter->output_sampling_rate != input_sampling_rate || filter->input_sampling_rate != input_sampling_rate)
      return false;
    for(const auto& [source, port] : filter->connections)
    {
      if(source == nullptr || port >= source->output_port_count || !append_upstream(source))
        return false;
    }
    order.push_back(filter);
    return true;
  }

  uint64_t PipelineGlobalSinkFilter::graph_version() const
  {
    uint64_t version = changes;
    for(const BaseFilter* filter : walked)
      version += filter->changes;
    return version;
  }

  void PipelineGlobalSinkFilter::rebuild_order()
  {
    order.clear();
    walked.clear();
    order_usable = true;
    for(BaseFilter* filter : filters)
      order_usable = order_usable && append_upstream(filter);
    for(BaseFilter* filter : filters)
      filter->clear_visited();
    order_version = graph_version();
    order_stale = false;
    if(order_usable)
      plan.make(order, filters);
  }

  [[gnu::always_inline]] inline void PipelineGlobalSinkFilter::prepare(BaseFilter& filter, int64_t size)
  {
    // Inline for the graph's doubles.
    if(filter.array_type == sample_type_code<double>()) [[likely]]
      return static_cast<TypedBaseFilter<double>&>(filter).prepare_block(size);
    filter.gather_inputs(size);
    filter.ensure_output_buffers(size);
  }

  void PipelineGlobalSinkFilter::compute_fused_step(const FusionPlan::Step& step, int64_t size)
  {
    const std::span<BaseFilter* const> members = plan.members(step);
    if(step.in_place) [[likely]]
    {
      for(BaseFilter* member : members)
      {
        if(member->array_type == sample_type_code<double>()) [[likely]]
          static_cast<TypedBaseFilter<double>&>(*member).prepare_block_in_place(size);
        else
          prepare(*member, size);
      }
    }
    else
    {
      for(BaseFilter* member : members)
        prepare(*member, size);
    }
    if(!plan.group(step).compute_fused(size, step.kept))
    {
      for(BaseFilter* member : members)
        member->compute_block(size);
    }
    for(BaseFilter* member : members)
    {
      member->pending = false;
      member->rebuilt = false;
    }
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
    // The graph's version and whether a cycle left unfinished by an error left filters marked (the full
    // walk sorts that out), in one pass over the cached order: it holds every filter walked while usable.
    // (The marks joined without a branch per filter.)
    uint64_t version = changes;
    bool marked_any = false;
    for(const BaseFilter* filter : walked)
    {
      version += filter->changes;
      marked_any |= filter->marked;
    }
    if(order_stale || version != order_version)
    {
      rebuild_order();
      marked_any = false;
      for(const BaseFilter* filter : order)
        marked_any |= filter->marked;
    }
    if(order_usable && !marked_any)
    {
      // Computed in the plan's order. Nothing reads the pending flags meanwhile: a step that fails leaves
      // its filters and the later steps' pending, as marking them all first would.
      const std::span<const FusionPlan::Step> steps = plan.steps();
      auto step = steps.begin();
      try
      {
        for(; step != steps.end(); ++step)
        {
          if(step->kind == FusionPlan::Step::Kind::fused)
          {
            compute_fused_step(*step, size);
            continue;
          }
          BaseFilter& filter = *plan.members(*step)[0];
          prepare(filter, size);
          filter.compute_block(size);
          filter.pending = false;
          filter.rebuilt = false;
        }
      }
      catch(...)
      {
        for(; step != steps.end(); ++step)
        {
          for(BaseFilter* filter : plan.members(*step))
            filter->pending = true;
        }
        throw;
      }
      return;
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
