#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/BaseFilter.h"
#include "core/FusedGroup.h"
#include "core/FusionPlan.h"

namespace Sonel
{
  /// Portless filter that runs one cycle for all its registered filters at once: every one is
  /// marked before any is processed, so filters they share compute once per block.
  class PipelineGlobalSinkFilter final : public BaseFilter
  {
  public:
    PipelineGlobalSinkFilter();

    /// Registers a filter (non-owning), once; the owner keeps it alive while registered, and reads its
    /// outputs: a group computing it stores them (core/FusionPlan.h).
    void add_filter(BaseFilter& filter);
    const std::vector<BaseFilter*>& get_filters() const { return filters; }
    /// Registers a group (non-owning) to be computed in one loop whenever the plan (core/FusionPlan.h)
    /// can take it and the whole graph can be computed in its cached order; a group registered earlier
    /// takes precedence over a later one sharing a filter.
    void add_fused_group(FusedGroup& group);

    /// The plan of the last cycle as text (FusionPlan::describe); empty while the graph is walked
    /// filter by filter.
    std::string describe_plan(const std::function<std::string(const BaseFilter&)>& name) const;

    int get_sample_type() const override;

  protected:
    void compute_block(int64_t size) override;
    void gather_inputs(int64_t size) override;
    void ensure_output_buffers(int64_t size) override;

  private:
    std::vector<BaseFilter*> filters;

    // Every filter the registered ones pull, in the order the pull computes them, while the graph's
    // topology stays at `order_version`. Used only where the pull could neither fail nor skip nor scale
    // a size: every port connected, every rate equal to the sink's. `walked` holds every filter the
    // walk reached, the one that made it fail included, whose changes make it walk again.
    std::vector<BaseFilter*> order;
    std::vector<BaseFilter*> walked;
    uint64_t order_version = 0;
    bool order_usable = false;
    bool order_stale = true;
    FusionPlan plan;

    void rebuild_order();
    bool append_upstream(BaseFilter* filter);
    /// The sum of the walked filters' topology changes.
    uint64_t graph_version() const;
    /// gather_inputs and ensure_output_buffers of a filter of the cached order.
    static void prepare(BaseFilter& filter, int64_t size);
    // A group's members prepared, then computed in one loop.
    void compute_fused_step(const FusionPlan::Step& step, int64_t size);
  };
}
