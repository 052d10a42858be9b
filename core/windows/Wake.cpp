// Windows: libstdc++ 12 has no futex there; its atomic notify takes a lock and can be lost (its waiter
// pool). The worker sleeps on a kernel semaphore released once per raise; an owner waiting for a flag
// polls, which it does only in offline rendering and destruction.
#include "core/Wake.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace Sonel
{
  Wake::Wake() : event(CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr)) {}

  Wake::~Wake()
  {
    if(event != nullptr)
      CloseHandle(event);
  }

  bool Wake::usable() const
  {
    return event != nullptr;
  }

  void Wake::raise()
  {
    count.fetch_add(1);
    ReleaseSemaphore(event, 1, nullptr);
  }

  uint32_t Wake::wait_past(uint32_t seen)
  {
    uint32_t now = count.load();
    while(now == seen)
    {
      WaitForSingleObject(event, INFINITE);
      now = count.load();
    }
    return now;
  }

  uint32_t Wake::wait_past_for(uint32_t seen, std::chrono::microseconds most)
  {
    const auto deadline = std::chrono::steady_clock::now() + most;
    uint32_t now = count.load();
    while(now == seen)
    {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if(left.count() <= 0)
        break;
      WaitForSingleObject(event, static_cast<DWORD>(left.count()));
      now = count.load();
    }
    return now;
  }

  void wait_while(const std::atomic<bool>& flag, bool value)
  {
    while(flag.load() == value)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }

  void notify_waiters(std::atomic<bool>&) {}
}
