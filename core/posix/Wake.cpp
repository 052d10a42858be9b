// POSIX: a semaphore posted once per raise (posting takes no lock, and calls the kernel only when the
// worker sleeps), which the worker's timed sleep needs; an owner waiting for a flag uses the atomics'
// own futex-style wait.
#include "core/Wake.h"

#include <cerrno>
#include <ctime>

#include <semaphore.h>

namespace Sonel
{
  namespace
  {
    sem_t* semaphore(void* event)
    {
      return static_cast<sem_t*>(event);
    }
  }

  Wake::Wake() : event(new sem_t)
  {
    if(sem_init(semaphore(event), 0, 0) != 0)
    {
      delete semaphore(event);
      event = nullptr;
    }
  }

  Wake::~Wake()
  {
    if(event == nullptr)
      return;
    sem_destroy(semaphore(event));
    delete semaphore(event);
  }

  bool Wake::usable() const
  {
    return event != nullptr;
  }

  void Wake::raise()
  {
    count.fetch_add(1);
    sem_post(semaphore(event));
  }

  uint32_t Wake::wait_past(uint32_t seen)
  {
    uint32_t now = count.load();
    while(now == seen)
    {
      sem_wait(semaphore(event));
      now = count.load();
    }
    return now;
  }

  uint32_t Wake::wait_past_for(uint32_t seen, std::chrono::microseconds most)
  {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = deadline.tv_nsec + 1000 * static_cast<long long>(most.count());
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    uint32_t now = count.load();
    while(now == seen)
    {
      const bool timed_out = sem_clockwait(semaphore(event), CLOCK_MONOTONIC, &deadline) != 0 && errno == ETIMEDOUT;
      now = count.load();
      if(timed_out)
        break;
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
