/*
 * Turns a pull order of filters into steps, each computing one filter alone or one registered
 * group in a fused loop. Groups are tried in the order they were registered, and one stays chosen
 * only if every filter can still be scheduled after its sources. Each trial rebuilds the whole
 * step list over the same scratch vectors, so the last build is the plan. The order and read lists
 * are held as views, so their storage must outlive the use made of them here.
 */
#include "core/FusionPlan.h"

#include <algorithm>

namespace Sonel
{
  namespace
  {
    bool holds(std::span<BaseFilter* const> filters, const BaseFilter* filter)
    {
      return std::find(filters.begin(), filters.end(), filter) != filters.end();
    }
  }

  FusionPlan::FusionPlan()
  {
    // Planned on the audio thread after a switch rewires the graph: it must never allocate.
    planned.reserve(order_capacity);
    // A step holds at least one member, so while the order lists each filter once, no list here
    // outgrows it.
    step_members.reserve(order_capacity);
    computed.reserve(order_capacity);
  }

  // Reserves room for the per-group lists now, so that make() does not allocate. Adding the same
  // group twice has no effect.
  void FusionPlan::add_group(FusedGroup& group)
  {
    if(std::find(groups.begin(), groups.end(), &group) != groups.end())
      return;
    groups.push_back(&group);
    chosen.reserve(groups.size());
    emitted.reserve(groups.size());
  }

  // Greedy: where two groups share a member, the one registered first wins if it can be scheduled.
  // The order must list each filter after its sources.
  void FusionPlan::make(std::span<BaseFilter* const> order, std::span<BaseFilter* const> read)
  {
    // An order beyond the reserved capacity becomes empty, which rules out every group and gives a
    // plan without steps.
    this->order = order.size() <= order_capacity ? order : order.first(0);
    this->read = read;
    chosen.clear();
    for(uint32_t g = 0; g < groups.size(); ++g)
    {
      if(!plannable(g))
        continue;
      chosen.push_back(g);
      if(!make_steps())
        chosen.pop_back();
    }
    // A rejected trial leaves a partial step list behind, so build again from the groups that were
    // kept.
    make_steps();
  }

  int64_t FusionPlan::position(const BaseFilter* filter) const
  {
    const auto found = std::find(order.begin(), order.end(), filter);
    return found == order.end() ? -1 : found - order.begin();
  }

  // Checks the group by itself and against the groups chosen so far; whether it fits the order is
  // left to make_steps().
  bool FusionPlan::plannable(uint32_t g) const
  {
    const FusedGroup& group = *groups[g];
    const std::span<BaseFilter* const> members = group.members();
    if(members.empty() || members.size() > member_capacity || !group.connected())
      return false;
    for(size_t m = 0; m < members.size(); ++m)
    {
      if(position(members[m]) < 0)
        return false;
      for(const uint32_t other : chosen)
      {
        if(holds(groups[other]->members(), members[m]))
          return false;
      }
      // A member reads filters outside the group, or members before it, those in place: a copy would be
      // taken before that member computed.
      for(int32_t port = 0; port < members[m]->get_nb_input_ports(); ++port)
      {
        const BaseFilter* source = members[m]->get_connection(port).first;
        if(holds(members.subspan(m), source) || (holds(members.first(m), source) && !members[m]->reads_in_place(port)))
          return false;
      }
    }
    return true;
  }

  // An unconnected port counts as not computed, since its null source has no position in the
  // order.
  bool FusionPlan::all_sources_computed(const BaseFilter& filter) const
  {
    for(int32_t port = 0; port < filter.get_nb_input_ports(); ++port)
    {
      const int64_t at = position(filter.get_connection(port).first);
      if(at < 0 || !computed[static_cast<size_t>(at)])
        return false;
    }
    return true;
  }

  // Bit m is set when member m is in the read list or feeds a pulled filter outside the group.
  // With members a, b, c, where an outside filter reads a and c is in the read list, the mask is 1
  // + 4 = 5.
  uint32_t FusionPlan::kept(std::span<BaseFilter* const> members) const
  {
    uint32_t mask = 0;
    for(size_t m = 0; m < members.size(); ++m)
    {
      bool outside = holds(read, members[m]);
      for(const BaseFilter* filter : order)
      {
        if(outside || holds(members, filter))
          continue;
        for(int32_t port = 0; !outside && port < filter->get_nb_input_ports(); ++port)
          outside = filter->get_connection(port).first == members[m];
      }
      mask |= outside ? uint32_t{1} << m : 0;
    }
    return mask;
  }

  bool FusionPlan::in_place(std::span<BaseFilter* const> members)
  {
    for(const BaseFilter* member : members)
    {
      for(int32_t port = 0; port < member->get_nb_input_ports(); ++port)
      {
        if(!member->reads_in_place(port))
          return false;
      }
    }
    return true;
  }

  void FusionPlan::add_step(Step::Kind kind, uint32_t group, std::span<BaseFilter* const> members)
  {
    const bool fused = kind == Step::Kind::fused;
    // The offset is taken before the members are appended, so it marks the step's first one.
    planned.push_back({kind, group, static_cast<uint32_t>(step_members.size()), static_cast<uint32_t>(members.size()),
                       fused ? kept(members) : 0, fused && in_place(members)});
    for(BaseFilter* member : members)
    {
      step_members.push_back(member);
      computed[static_cast<size_t>(position(member))] = true;
    }
  }

  // Returns false when the chosen groups cannot all be scheduled. Filters outside groups keep
  // their relative order, while a group may move ahead of or behind its members' places.
  bool FusionPlan::make_steps()
  {
    planned.clear();
    step_members.clear();
    computed.assign(order.size(), false);
    emitted.assign(chosen.size(), false);
    // A group's step as soon as every filter its members read from outside is computed.
    const auto add_ready_groups = [this] {
      // Repeats until a pass adds nothing, because a group emitted late in one pass may feed one
      // that was skipped earlier in it.
      for(bool added = true; added;)
      {
        added = false;
        for(size_t c = 0; c < chosen.size(); ++c)
        {
          const std::span<BaseFilter* const> members = groups[chosen[c]]->members();
          bool ready = !emitted[c];
          for(const BaseFilter* member : members)
          {
            for(int32_t port = 0; ready && port < member->get_nb_input_ports(); ++port)
            {
              const BaseFilter* source = member->get_connection(port).first;
              const int64_t at = position(source);
              ready = holds(members, source) || (at >= 0 && computed[static_cast<size_t>(at)]);
            }
          }
          if(!ready)
            continue;
          add_step(Step::Kind::fused, chosen[c], members);
          emitted[c] = true;
          added = true;
        }
      }
    };
    add_ready_groups();
    for(size_t at = 0; at < order.size(); ++at)
    {
      BaseFilter* const& filter = order[at];
      if(computed[at])
        continue;
      bool grouped = false;
      for(const uint32_t g : chosen)
        grouped = grouped || holds(groups[g]->members(), filter);
      // The group's own step computes this filter once the group's outside sources are ready.
      if(grouped)
        continue;
      // A filter that reads a member of a group not yet computed.
      if(!all_sources_computed(*filter))
        return false;
      add_step(Step::Kind::alone, 0, std::span(&filter, 1));
      add_ready_groups();
    }
    // Catches groups that wait on each other, which the loop above skips without failing.
    return std::find(emitted.begin(), emitted.end(), false) == emitted.end();
  }

  // Writes one line per step, with a fused group in braces: "{a b}" and then "c".
  std::string FusionPlan::describe(const std::function<std::string(const BaseFilter&)>& name) const
  {
    std::string text;
    for(const Step& step : planned)
    {
      const bool fused = step.kind == Step::Kind::fused;
      if(fused)
        text.push_back('{');
      for(const BaseFilter* member : members(step))
      {
        if(member != members(step).front())
          text.push_back(' ');
        text.append(name(*member));
      }
      if(fused)
        text.push_back('}');
      text.push_back('\n');
    }
    return text;
  }
}
