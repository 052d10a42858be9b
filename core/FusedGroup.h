#pragma once

#include <cstdint>
#include <span>

#include "core/BaseFilter.h"

namespace Sonel
{
  /// Filters that a single loop can compute together, each reading filters computed before the group or
  /// members before it: the loop reads every sample once and keeps the intermediate values in registers.
  /// A chain is a group whose members after the first read only the one before. A pipeline sink computes
  /// a registered group this way (core/FusionPlan.h) whenever every member is pulled and connected as the
  /// group expects; every member still computes exactly once per cycle, to the same bits, and the loop may
  /// leave out the outputs that no filter outside the group reads.
  class FusedGroup
  {
  public:
    virtual ~FusedGroup() = default;

    /// The members, in dependency order; the owner keeps them alive while registered.
    virtual std::span<BaseFilter* const> members() const = 0;
    /// Whether the members are connected as compute_fused expects (asked when the graph changes).
    virtual bool connected() const = 0;
    /// Computes every member's block with the inputs gathered and the outputs prepared. `kept`: the members
    /// whose outputs are read outside the group (bit m for member m, core/FusionPlan.h); of the others the
    /// loop need store only the last sample of a member that keeps output history, the stream's state.
    /// False when the members must compute one by one this time (nothing was computed).
    virtual bool compute_fused(int64_t size, uint32_t kept) = 0;

    /// Whether `members` are connected as a chain: each after the first has one input port, fed by the
    /// one before it.
    static bool is_chain(std::span<BaseFilter* const> members)
    {
      for(size_t m = 1; m < members.size(); ++m)
      {
        if(members[m]->get_nb_input_ports() != 1 || members[m]->get_connection(0).first != members[m - 1])
          return false;
      }
      return true;
    }
  };
}
