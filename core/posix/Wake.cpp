// POSIX: the atomics' own futex-style wait and notify.
#include "core/Wake.h"

namespace Sonel
{
  Wake::Wake() = default;
  Wake::~Wake() = default;

  bool Wake::usable() const
  {
    return true;
  }

  void Wake::raise()
  {
    count.fetch_add(1);
    count.notify_one();
  }

  uint32_t Wake::wait_past(uint32_t seen)
  {
    uint32_t now = count.load();
    while(now == seen)
    {
      count.wait(now);
      now = count.load();
    }
    return now;
  }

  void wait_while(const std::atomic<bool>& flag, bool value)
  {
    flag.wait(value);
  }

  void notify_waiters(std::atomic<bool>& flag)
  {
    flag.notify_all();
  }
}
