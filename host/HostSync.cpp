/*
 * Recognises the second copy of a preset choice that reaches the plug-in through both the
 * controller and a block. Each path leaves its index in an atomic, and the other path takes it out
 * by exchange, so a note matches once at most. A separate pair of flags limits the re-read request
 * to the time before the first block.
 */
#include "host/HostSync.h"

#include <algorithm>

HostSync::HostSync(int n_params)
  : block_preset_values(static_cast<size_t>(std::max(n_params, 0)), -1.0)
{
}

void HostSync::initialized()
{
  restart_request = first_block.load();
}

bool HostSync::take_restart_request()
{
  // The plain load spares the usual false case a write; the exchange lets just one of several
  // simultaneous callers win.
  return restart_request.load() && restart_request.exchange(false);
}

void HostSync::block_begins()
{
  if(first_block.load(std::memory_order_relaxed))
  {
    first_block = false;
    restart_request = false;
  }
}

void HostSync::state_set()
{
  restart_request = false;
  from_controller.store(-1, std::memory_order_relaxed);
  from_block.store(-1, std::memory_order_relaxed);
}

HostSync::Choice HostSync::controller_chose(int index)
{
  restart_request = false;
  // The exchange empties the note even on a mismatch. After a block loads 3, the controller's
  // first 3 is the copy and a second 3 loads again.
  if(from_block.exchange(-1) == index)
    return Choice::host_copy;
  from_controller = index;
  return Choice::load;
}

bool HostSync::block_chose(int index)
{
  return from_controller.exchange(-1) != index;
}

void HostSync::block_loaded(int index, const double* normalized)
{
  std::copy_n(normalized, block_preset_values.size(), block_preset_values.begin());
  from_block = index;
}

bool HostSync::holds_block_preset_value(int index, double normalized) const
{
  return index >= 0 && static_cast<size_t>(index) < block_preset_values.size() &&
         block_preset_values[static_cast<size_t>(index)] == normalized;
}

void HostSync::host_edited_through_controller()
{
  from_block.store(-1, std::memory_order_relaxed);
}

void HostSync::host_edited_through_block()
{
  from_controller.store(-1, std::memory_order_relaxed);
}
