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
    order.reserve(order_capacity);
    steps.reserve(order_capacity);
  }

  void PipelineGlobalSinkFilter::add_fused_chain(FusedChain& chain)
  {
    if(std::find(chains.begin(), chains.end(), &chain) == chains.end())
    {
      chains.push_back(&chain);
      plans.resize(chains.size());
      order_version = topology_version() - 1;
    }
  }

  void PipelineGlobalSinkFilter::add_fused_group(FusedGroup& group)
  {
    if(std::find(groups.begin(), groups.end(), &group) == groups.end())
    {
      groups.push_back(&group);
      group_places.resize(groups.size());
      order_version = topology_version() - 1;
    }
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
    if(!order_usable)
      return;
    // Twins are computed where the later of their heads stands, groups where their last member
    // stands; should a filter computed before that need a member, they are computed apart:
    // without the twins, then without the groups, then without the chains (they always fit).
    for(const bool with_groups : {true, false})
    {
      for(const bool with_twins : {true, false})
      {
        plan_chains(with_twins);
        plan_groups(with_groups);
        make_steps();
        if(steps_valid())
          return;
      }
    }
    for(Plan& plan : plans)
      plan.head = -1;
    make_steps();
  }

  int64_t PipelineGlobalSinkFilter::position(const BaseFilter* filter) const
  {
    const auto found = std::find(order.begin(), order.end(), filter);
    return found == order.end() ? -1 : found - order.begin();
  }

  void PipelineGlobalSinkFilter::plan_chains(bool with_twins)
  {
    for(size_t c = 0; c < chains.size(); ++c)
    {
      const std::span<BaseFilter* const> members = chains[c]->members();
      Plan& plan = plans[c];
      plan = {members.empty() || members.size() > chain_capacity ? -1 : position(members[0]), nullptr};
      // Every member after the head reads the one before it, and nothing else.
      for(size_t m = 1; plan.head >= 0 && m < members.size(); ++m)
      {
        const BaseFilter* member = members[m];
        if(position(member) < 0 || member->connections.size() != 1 || member->connections[0].first != members[m - 1])
          plan.head = -1;
      }
    }
    // A filter belongs to one chain at most: a later chain sharing one is computed apart.
    for(size_t c = 0; c < chains.size(); ++c)
    {
      for(size_t d = 0; plans[c].head >= 0 && d < c; ++d)
      {
        if(plans[d].head < 0)
          continue;
        for(const BaseFilter* member : chains[c]->members())
        {
          const std::span<BaseFilter* const> earlier = chains[d]->members();
          if(std::find(earlier.begin(), earlier.end(), member) != earlier.end())
            plans[c].head = -1;
        }
      }
    }
    if(!with_twins)
      return;
    for(size_t c = 0; c < chains.size(); ++c)
    {
      for(size_t t = c + 1; plans[c].head >= 0 && plans[c].twin == nullptr && t < chains.size(); ++t)
      {
        if(plans[t].head >= 0 && plans[t].twin == nullptr && chains[c]->pairs_with(*chains[t]))
        {
          plans[c].twin = chains[t];
          plans[t].twin = chains[c];
        }
      }
    }
  }

  void PipelineGlobalSinkFilter::plan_groups(bool with_groups)
  {
    const auto in_planned_chain = [this](const BaseFilter* filter) {
      for(size_t c = 0; c < chains.size(); ++c)
      {
        const std::span<BaseFilter* const> members = chains[c]->members();
        if(plans[c].head >= 0 && std::find(members.begin(), members.end(), filter) != members.end())
          return true;
      }
      return false;
    };
    for(size_t g = 0; g < groups.size(); ++g)
    {
      const std::span<BaseFilter* const> members = groups[g]->members();
      int64_t& place = group_places[g];
      place = with_groups && !members.empty() && members.size() <= 2 * chain_capacity && groups[g]->connected() ? 0 : -1;
      size_t inner_reads = 0;
      for(size_t m = 0; place >= 0 && m < members.size(); ++m)
      {
        const int64_t at = position(members[m]);
        place = at < 0 || in_planned_chain(members[m]) ? -1 : std::max(place, at);
        // A member reads filters computed before the group, or members before it.
        for(const auto& [source, port] : members[m]->connections)
        {
          const auto found = std::find(members.begin(), members.end(), source);
          if(found != members.end() && found >= members.begin() + static_cast<int64_t>(m))
            place = -1;
          if(found != members.end() && ++inner_reads > inner_read_capacity)
            place = -1;
        }
      }
      // A filter belongs to one group at most: a later group sharing one is computed apart.
      for(size_t h = 0; place >= 0 && h < g; ++h)
      {
        for(BaseFilter* member : members)
        {
          const std::span<BaseFilter* const> earlier = groups[h]->members();
          if(group_places[h] >= 0 && std::find(earlier.begin(), earlier.end(), member) != earlier.end())
            place = -1;
        }
      }
    }
  }

  void PipelineGlobalSinkFilter::find_inner_reads(Step& step)
  {
    step.inner_read_count = 0;
    const std::span<BaseFilter* const> members(step.members.data(), step.all_members);
    for(uint32_t m = 1; m < members.size(); ++m)
    {
      const auto earlier = members.first(m);
      for(int32_t port = 0; port < members[m]->input_port_count; ++port)
      {
        const BaseFilter* source = members[m]->connections[static_cast<size_t>(port)].first;
        if(std::find(earlier.begin(), earlier.end(), source) == earlier.end())
          continue;
        if(step.inner_read_count < inner_read_capacity)
          step.inner_reads[step.inner_read_count++] = {m, port};
      }
    }
  }

  void PipelineGlobalSinkFilter::make_steps()
  {
    steps.clear();
    for(int64_t at = 0; at < static_cast<int64_t>(order.size()); ++at)
    {
      BaseFilter* filter = order[static_cast<size_t>(at)];
      Step step{filter, nullptr, nullptr, nullptr, {}, 0, 0, {}, 0};
      // Members of a group are computed with it, where its last member stands.
      for(size_t g = 0; g < groups.size() && step.filter != nullptr; ++g)
      {
        const std::span<BaseFilter* const> members = groups[g]->members();
        if(group_places[g] < 0 || std::find(members.begin(), members.end(), filter) == members.end())
          continue;
        step = {nullptr, nullptr, nullptr, nullptr, {}, 0, 0, {}, 0};
        if(group_places[g] == at)
        {
          step.group = groups[g];
          for(BaseFilter* member : members)
            step.members[step.all_members++] = member;
          step.chain_members = step.all_members;
        }
      }
      for(size_t c = 0; c < chains.size() && step.filter != nullptr; ++c)
      {
        if(plans[c].head < 0)
          continue;
        const std::span<BaseFilter* const> members = chains[c]->members();
        if(std::find(members.begin(), members.end(), filter) == members.end())
          continue;
        // Members after the head are computed with it; twins at the later head, the earlier first.
        FusedChain* twin = plans[c].twin;
        const auto found = std::find(chains.begin(), chains.end(), twin);
        const bool later_head = twin == nullptr || plans[static_cast<size_t>(found - chains.begin())].head < at;
        step = {nullptr, nullptr, nullptr, nullptr, {}, 0, 0, {}, 0};
        if(members[0] == filter && later_head)
        {
          step.chain = twin == nullptr ? chains[c] : twin;
          step.twin = twin == nullptr ? nullptr : chains[c];
          for(FusedChain* chain : {step.chain, step.twin})
          {
            for(BaseFilter* member : chain == nullptr ? std::span<BaseFilter* const>{} : chain->members())
              step.members[step.all_members++] = member;
            if(chain == step.chain)
              step.chain_members = step.all_members;
          }
        }
      }
      if(step.chain != nullptr || step.group != nullptr)
        find_inner_reads(step);
      if(step.filter != nullptr || step.chain != nullptr || step.group != nullptr)
        steps.push_back(step);
    }
  }

  // Every filter's sources are computed by an earlier step, or, inside a chain, by the member before,
  // or, inside a group, by an earlier member.
  bool PipelineGlobalSinkFilter::steps_valid()
  {
    bool valid = true;
    const auto sources_done = [&valid](const BaseFilter* filter, const BaseFilter* before) {
      for(const auto& [source, port] : filter->connections)
        valid = valid && (source->visited || source == before);
    };
    for(const Step& step : steps)
    {
      if(step.filter != nullptr)
      {
        sources_done(step.filter, nullptr);
        step.filter->visited = true;
        continue;
      }
      if(step.group != nullptr)
      {
        for(uint32_t m = 0; m < step.all_members; ++m)
        {
          sources_done(step.members[m], nullptr);
          step.members[m]->visited = true;
        }
        continue;
      }
      for(uint32_t m = 0; m < step.all_members; ++m)
        sources_done(step.members[m], m == 0 || m == step.chain_members ? nullptr : step.members[m - 1]);
      for(uint32_t m = 0; m < step.all_members; ++m)
        step.members[m]->visited = true;
    }
    for(BaseFilter* filter : order)
      filter->visited = false;
    return valid;
  }

  void PipelineGlobalSinkFilter::prepare(BaseFilter& filter, int64_t size)
  {
    // Inline for the graph's doubles.
    if(filter.array_type == sample_type_code<double>()) [[likely]]
      return static_cast<TypedBaseFilter<double>&>(filter).prepare_block(size);
    filter.gather_inputs(size);
    filter.ensure_output_buffers(size);
  }

  void PipelineGlobalSinkFilter::compute_fused_step(const Step& step, int64_t size)
  {
    const std::span<BaseFilter* const> members(step.members.data(), step.all_members);
    // Members read in one loop must read earlier members in place: a copy would be taken before
    // that member computed. Otherwise they compute one by one, as the walk would.
    bool in_place = true;
    for(uint32_t r = 0; r < step.inner_read_count; ++r)
      in_place = in_place && members[step.inner_reads[r].member]->reads_in_place(step.inner_reads[r].port);
    for(BaseFilter* member : members)
    {
      prepare(*member, size);
      if(!in_place)
        member->compute_block(size);
    }
    const auto one_by_one = [size](std::span<BaseFilter* const> filters) {
      for(BaseFilter* filter : filters)
        filter->compute_block(size);
    };
    if(in_place && step.group != nullptr)
    {
      if(!step.group->compute_fused(size))
        one_by_one(members);
    }
    else if(in_place && (step.twin == nullptr || !step.chain->compute_fused_with(*step.twin, size)))
    {
      if(!step.chain->compute_fused(size))
        one_by_one(members.first(step.chain_members));
      if(step.twin != nullptr && !step.twin->compute_fused(size))
        one_by_one(members.subspan(step.chain_members));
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
        for(const Step& step : steps)
        {
          BaseFilter* filter = step.filter;
          if(filter == nullptr)
          {
            compute_fused_step(step, size);
            continue;
          }
          prepare(*filter, size);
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
