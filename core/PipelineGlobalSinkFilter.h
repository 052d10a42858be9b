#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/BaseFilter.h"
#include "core/FusedChain.h"

namespace Sonel
{
  /// Portless filter that runs one cycle for all its registered filters at once: every one is
  /// marked before any is processed, so filters they share compute once per block.
  class PipelineGlobalSinkFilter final : public BaseFilter
  {
  public:
    PipelineGlobalSinkFilter();

    /// Registers a filter (non-owning), once; the owner keeps it alive while registered.
    void add_filter(BaseFilter& filter);
    const std::vector<BaseFilter*>& get_filters() const { return filters; }
    /// Registers a chain (non-owning) to be computed in one loop whenever its members are
    /// connected as a chain and the whole graph can be computed in its cached order; two
    /// registered chains that pair are computed together.
    void add_fused_chain(FusedChain& chain);
    /// Registers a group (non-owning) to be computed in one loop whenever its members are pulled
    /// and connected as it expects and the whole graph can be computed in its cached order.
    void add_fused_group(FusedGroup& group);

    int get_sample_type() const override;

  protected:
    void compute_block(int64_t size) override;
    void gather_inputs(int64_t size) override;
    void ensure_output_buffers(int64_t size) override;

  private:
    std::vector<BaseFilter*> filters;

    // Every filter the registered ones pull, in the order the pull computes them, while the
    // topology stays at `order_version`. Used only where the pull could neither fail nor skip
    // nor scale a size: every port connected, every rate equal to the sink's.
    std::vector<BaseFilter*> order;
    uint64_t order_version = 0;
    bool order_usable = false;
    static constexpr size_t order_capacity = 128;

    // What the cached order computes: a filter alone, or a chain (with its twin) or a group in one
    // loop, with their members: the chain's first, then the twin's.
    static constexpr size_t chain_capacity = 8;
    static constexpr size_t inner_read_capacity = 4 * chain_capacity;
    // An input port of a member that reads an earlier member of its step.
    struct InnerRead
    {
      uint32_t member;
      int32_t port;
    };
    struct Step
    {
      BaseFilter* filter;
      FusedChain* chain;
      FusedChain* twin;
      FusedGroup* group;
      std::array<BaseFilter*, 2 * chain_capacity> members;
      uint32_t chain_members;
      uint32_t all_members;
      std::array<InnerRead, inner_read_capacity> inner_reads;
      uint32_t inner_read_count;
    };
    std::vector<Step> steps;
    std::vector<FusedChain*> chains;
    // Per registered chain, while rebuilding: where its head is in `order` (-1: not a chain now)
    // and its twin.
    struct Plan
    {
      int64_t head;
      FusedChain* twin;
    };
    std::vector<Plan> plans;
    std::vector<FusedGroup*> groups;
    // Per registered group, while rebuilding: where in `order` it is computed (-1: apart now).
    std::vector<int64_t> group_places;

    void rebuild_order();
    bool append_upstream(BaseFilter* filter);
    void plan_chains(bool with_twins);
    void plan_groups(bool with_groups);
    int64_t position(const BaseFilter* filter) const;
    void make_steps();
    /// The members' ports that read earlier members (planning keeps them within the capacity).
    static void find_inner_reads(Step& step);
    bool steps_valid();
    /// gather_inputs and ensure_output_buffers of a filter of the cached order.
    static void prepare(BaseFilter& filter, int64_t size);
    // A chain (with its twin) or a group: its members prepared, then computed in one loop.
    void compute_fused_step(const Step& step, int64_t size);
  };
}
