// How a worker thread sleeps until there is work, and how a waiting owner sleeps until a flag drops:
// the system's own means on each platform, one form per OS in core/<os>/.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Sonel
{
  /// A count that one thread sleeps on and any thread raises. Raising never blocks, allocates or takes
  /// a lock, so the audio thread may raise it.
  class Wake
  {
  public:
    Wake();
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    /// False when the system refused the means to sleep; then nobody may wait.
    bool usable() const;
    /// Adds one to the count and wakes the sleeper.
    void raise();
    /// Sleeps until the count differs from `seen`, and returns it.
    uint32_t wait_past(uint32_t seen);
    /// The same, but for `most` at the longest (to the system timer's resolution); returns the count,
    /// still `seen` when the time ran out.
    uint32_t wait_past_for(uint32_t seen, std::chrono::microseconds most);

  private:
    std::atomic<uint32_t> count{0};
    void* event = nullptr;  // what the sleeper sleeps on, where the atomic's own wait does not serve
  };

  /// Sleeps while `flag` holds `value` (an owner's wait, never the audio thread's), until it changes
  /// and notify_waiters(flag) is called.
  void wait_while(const std::atomic<bool>& flag, bool value);
  void notify_waiters(std::atomic<bool>& flag);
}
