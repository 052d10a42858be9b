// Counts the global allocations made on the calling thread while a counter is alive.
#pragma once

namespace AllocationCounter
{
  /// Allocations counted on this thread so far.
  long count();
  void start();
  void stop();
}
