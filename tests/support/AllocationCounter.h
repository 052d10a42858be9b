// Counts the global allocations of a test program: linking this in replaces its operator new, and that of
// any module it loads.
#pragma once

namespace AllocationCounter
{
  /// Counts from zero the allocations of every thread (background work included) until stop().
  void start_all_threads();
  /// Counts from zero only the calling thread's allocations until stop().
  void start_this_thread();
  void stop();
  /// Allocations counted since the last start.
  long count();
}
