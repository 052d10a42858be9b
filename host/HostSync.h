// What the host knows of the parameter values, and when it may be told the rest.
#pragma once

#include <atomic>
#include <vector>

/// Keeps a host's view of the values in step with the plug-in's without ever overwriting an edit the host
/// has made but not yet delivered. Hosts keep their own copy of every value and queue their edits for the
/// next block; a request to read every value again (restartComponent) answered while an edit waits in
/// that queue puts the old value back over it. So:
/// - a preset chosen through the controller is told as edits of its values (performEdit, no gesture),
///   from inside the very call that chose it, before the host can queue anything after it;
/// - a preset a block loads is reported in that block's output changes, and told as edits when the
///   host's controller copy of the choice arrives;
/// - a state the host sets it reads back itself;
/// - the one request left, after the first preset load at initialize (hosts seed their copies from the
///   registered defaults), is answered only from getState and only before the first block: until then
///   the host has queued nothing (Ardour and JUCE read the state as they build their copies).
/// Nothing here depends on which thread calls: the host is never called back from a block, nor from
/// inside its own initialize, setActive or setupProcessing. Every member may be used from any thread.
class HostSync
{
public:
  explicit HostSync(int n_params);

  /// initialize loaded the first preset.
  void initialized();
  /// Whether to ask the host, now, to read every value again (getState before the first block); once.
  bool take_restart_request();
  /// A block begins: from the first on, the host may hold edits it has not delivered.
  void block_begins();

  /// The host set a state: it reads the values back itself.
  void state_set();

  enum class Choice { load, host_copy };
  /// The controller was asked for preset `index`: load it, or it is the host's copy of the choice a block
  /// has already loaded.
  Choice controller_chose(int index);
  /// A block carries preset `index`; false when it is the host's copy of the controller's choice.
  bool block_chose(int index);
  /// A block loaded preset `index`; `normalized` holds every value afterwards (kept without allocating).
  void block_loaded(int index, const double* normalized);
  /// Whether parameter `index` still holds the value the block's preset gave it, to be told as an edit.
  bool holds_block_preset_value(int index, double normalized) const;
  /// The host edited a parameter through the controller or a block: a preset chosen again is its choice
  /// again, not a copy.
  void host_edited_through_controller();
  void host_edited_through_block();

private:
  std::atomic<bool> restart_request{false};
  std::atomic<bool> first_block{true};
  /// A preset one path applied until the host's copy of the choice arrives through the other; -1: none.
  std::atomic<int> from_controller{-1};
  std::atomic<int> from_block{-1};
  /// The values a block's preset left, read when the controller's copy arrives (both under the
  /// plug-in's lock).
  std::vector<double> block_preset_values;
};
