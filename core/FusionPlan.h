#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/BaseFilter.h"
#include "core/FusedGroup.h"

namespace Sonel
{
  /// Which filters of a pull order are computed alone and which together in a registered group's loop,
  /// and in which order. A group is planned when every member is in the order, it is connected as it
  /// expects and each member reads only filters outside it or members before it, those in place (the
  /// histories that decide it are a filter's from its construction); its step comes as soon
  /// as every filter its members read from outside is computed, and must come before any filter that
  /// reads a member. A filter belongs to one planned group at most: an earlier registered group takes
  /// precedence. A member's outputs are kept when a filter outside its group reads them or the sink's owner
  /// does (a filter it registered): the others only the group's own loop reads. Planned again whenever a graph changes, on the audio thread, so it allocates nothing
  /// past the capacities reserved at construction and registration.
  class FusionPlan
  {
  public:
    /// Filters of an order, and members of a group, at most.
    static constexpr size_t order_capacity = 128;
    static constexpr size_t member_capacity = 16;
    static_assert(member_capacity <= 32, "a member per bit of Step::kept");

    /// A filter computed alone, or a group's members computed in its loop.
    struct Step
    {
      enum class Kind : uint8_t
      {
        alone,
        fused
      };
      Kind kind;
      /// The group of a fused step (its index among the registered ones).
      uint32_t group;
      uint32_t first_member, member_count;
      /// The members of a fused step whose outputs are kept, bit m for member m.
      uint32_t kept;
      /// Every member of a fused step reads every input port in place: its preparation need not ask.
      bool in_place;
    };

    FusionPlan();

    /// Registers a group (non-owning), once.
    void add_group(FusedGroup& group);

    /// Plans `order`, the filters in the order the pull computes them (each filter's sources first), for
    /// an owner that reads the outputs of `read` (the sink's registered filters).
    void make(std::span<BaseFilter* const> order, std::span<BaseFilter* const> read);

    std::span<const Step> steps() const { return planned; }
    FusedGroup& group(const Step& step) const { return *groups[step.group]; }
    /// The filter alone, or the group's members.
    std::span<BaseFilter* const> members(const Step& step) const
    {
      return std::span(step_members).subspan(step.first_member, step.member_count);
    }

    /// The plan as text, a step per line: a filter alone by its name, a group's members in braces.
    std::string describe(const std::function<std::string(const BaseFilter&)>& name) const;

  private:
    std::vector<FusedGroup*> groups;
    std::span<BaseFilter* const> order;
    std::span<BaseFilter* const> read;
    std::vector<uint32_t> chosen;  // the groups planned, by index
    std::vector<Step> planned;
    std::vector<BaseFilter*> step_members;
    std::vector<bool> computed;  // by position in the order, while making the steps
    std::vector<bool> emitted;   // by chosen group, while making the steps

    int64_t position(const BaseFilter* filter) const;
    /// The group `g` could be planned on its own, sharing no filter with the chosen ones.
    bool plannable(uint32_t g) const;
    /// The steps for the chosen groups; false when no order of steps computes every filter after its sources.
    bool make_steps();
    bool all_sources_computed(const BaseFilter& filter) const;
    void add_step(Step::Kind kind, uint32_t group, std::span<BaseFilter* const> members);
    /// The members whose outputs the owner or a filter of the order outside them reads.
    uint32_t kept(std::span<BaseFilter* const> members) const;
    static bool in_place(std::span<BaseFilter* const> members);
  };
}
