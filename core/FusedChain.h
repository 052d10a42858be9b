#pragma once

#include <cstdint>
#include <span>

#include "core/BaseFilter.h"

namespace Sonel
{
  /// Filters in a line, each reading only the one before it, that a single loop can compute
  /// together: the recursions of the members (and of a twin chain) then overlap instead of
  /// running one after the other, and no member's output has to be read back from memory.
  /// A pipeline sink computes a registered chain this way whenever its members are connected
  /// as a chain; every member still computes exactly once per cycle, to the same bits.
  class FusedChain
  {
  public:
    virtual ~FusedChain() = default;

    /// The members, in dependency order; the owner keeps them alive while registered.
    virtual std::span<BaseFilter* const> members() const = 0;
    /// Computes every member's block with the inputs gathered and the outputs prepared.
    /// False when the members must compute one by one this time (nothing was computed).
    virtual bool compute_fused(int64_t size) = 0;
    /// The same for this chain and `twin` in one loop, for a twin that pairs_with accepted.
    /// False when they must compute apart (nothing was computed).
    virtual bool compute_fused_with(FusedChain& twin, int64_t size) = 0;
    /// Whether compute_fused_with can take `twin` at all.
    virtual bool pairs_with(const FusedChain& twin) const = 0;
  };
}

namespace Sonel
{
  /// Filters that a single loop can compute together, each reading filters computed before the
  /// group or members before it: the loop reads every sample once and keeps the intermediate
  /// values in registers. A pipeline sink computes a registered group this way where its last
  /// member stands in the pull order, whenever every member is pulled and connected as the group
  /// expects; every member still computes exactly once per cycle, to the same bits.
  class FusedGroup
  {
  public:
    virtual ~FusedGroup() = default;

    /// The members, in dependency order; the owner keeps them alive while registered.
    virtual std::span<BaseFilter* const> members() const = 0;
    /// Whether the members are connected as compute_fused expects (asked when the graph changes).
    virtual bool connected() const = 0;
    /// Computes every member's block with the inputs gathered and the outputs prepared.
    /// False when the members must compute one by one this time (nothing was computed).
    virtual bool compute_fused(int64_t size) = 0;
  };
}
