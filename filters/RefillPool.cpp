#include "filters/RefillPool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Wake.h"

namespace Sonel
{
  namespace
  {
    constexpr int most_threads = 16;
  }

  struct RefillPool::Threads
  {
      // Joining and leaving, on the constructing and destroying threads.
      std::mutex members;
      int joined = 0;
      std::vector<std::thread> running;

      // Launches push here without a lock; the threads take the whole stack at once.
      std::atomic<RefillJob*> launched{nullptr};
      // Made for the first member and ended with the threads, like them.
      std::optional<Wake> wake;
      std::atomic<bool> stopping{false};
      // The running threads' own, each set and cleared by its thread; no thread-local variable, which a
      // module loaded at run time gets from the heap in every thread (on glibc with an arena of its own).
      std::atomic<std::thread::id> ids[most_threads];

      // The threads' own lists, in launch order.
      std::mutex lists;
      RefillJob* ready = nullptr;
      RefillJob** ready_end = &ready;
      // The resting jobs, the first due first: a step looks at those due, not at every one.
      RefillJob* resting = nullptr;
      RefillJob* last_resting = nullptr;
      // Raised by every nudge: the resting jobs are looked through for a hurried one.
      std::atomic<uint32_t> nudges{0};
      uint32_t nudges_seen = 0;
      // Until when the one thread that waits for the next resting job to be due sleeps (max while none
      // does); the other idle threads sleep until raised, so that a job coming due wakes one thread, not
      // every idle one.
      RefillJob::Clock::time_point timer = RefillJob::Clock::time_point::max();

      void append_ready(RefillJob* job)
      {
        job->next = nullptr;
        *ready_end = job;
        ready_end = &job->next;
      }

      // A step's job put to rest, in its place by due time (mostly the last, looked for from there).
      void rest(RefillJob* job)
      {
        RefillJob* before = last_resting;
        while(before != nullptr && before->due > job->due)
          before = before->previous;
        RefillJob*& after = before != nullptr ? before->next : resting;
        job->previous = before;
        job->next = after;
        (job->next != nullptr ? job->next->previous : last_resting) = job;
        after = job;
      }

      void wake_from_rest(RefillJob* job)
      {
        (job->previous != nullptr ? job->previous->next : resting) = job->next;
        (job->next != nullptr ? job->next->previous : last_resting) = job->previous;
        append_ready(job);
      }

      // Under `lists`: the launched jobs and the resting ones that are due or hurried made ready, the
      // first ready one taken. Otherwise `wake_at` is when the next resting one is due.
      RefillJob* take(RefillJob::Clock::time_point now, RefillJob::Clock::time_point& wake_at)
      {
        RefillJob* stack = launched.exchange(nullptr);
        RefillJob* in_order = nullptr;
        while(stack != nullptr)
        {
          RefillJob* below = stack->next;
          stack->next = in_order;
          in_order = stack;
          stack = below;
        }
        while(in_order != nullptr)
        {
          RefillJob* after = in_order->next;
          append_ready(in_order);
          in_order = after;
        }
        while(resting != nullptr && resting->due <= now)
          wake_from_rest(resting);
        const uint32_t nudged = nudges.load();
        if(nudged != nudges_seen)
        {
          nudges_seen = nudged;
          for(RefillJob* job = resting; job != nullptr;)
          {
            RefillJob* after = job->next;
            if(job->hurried.load())
              wake_from_rest(job);
            job = after;
          }
        }
        wake_at = resting != nullptr ? resting->due : RefillJob::Clock::time_point::max();
        RefillJob* job = ready;
        if(job == nullptr)
          return nullptr;
        ready = job->next;
        if(ready == nullptr)
          ready_end = &ready;
        job->holders.fetch_add(1);
        return job;
      }

      void serve(size_t slot)
      {
        ids[slot].store(std::this_thread::get_id());
        serve();
        ids[slot].store(std::thread::id());
      }

      void serve()
      {
        constexpr RefillJob::Clock::time_point never = RefillJob::Clock::time_point::max();
        uint32_t seen = 0;
        // Until when this thread last slept as the timer.
        RefillJob::Clock::time_point timed = never;
        for(;;)
        {
          const RefillJob::Clock::time_point now = RefillJob::Clock::now();
          RefillJob::Clock::time_point wake_at;
          RefillJob* job;
          bool another = false;
          {
            const std::lock_guard<std::mutex> lock(lists);
            if(stopping.load())
              return;
            if(timed != never && timer == timed)
              timer = never;
            timed = never;
            job = take(now, wake_at);
            if(job != nullptr)
              // Another thread for the next ready job, or to wait for the resting ones.
              another = ready != nullptr || (resting != nullptr && timer == never);
            else if(wake_at < timer)
              timer = timed = wake_at;
          }
          if(another)
            wake->raise();
          if(job == nullptr)
          {
            if(timed == never)
              seen = wake->wait_past(seen);
            else
              seen = wake->wait_past_for(seen, std::chrono::ceil<std::chrono::microseconds>(timed - now));
            continue;
          }
          RefillJob::Clock::time_point again;
          const bool done = job->refill_step(again);
          if(!done)
          {
            const std::lock_guard<std::mutex> lock(lists);
            job->due = again;
            // Hurried since its step looked: the nudge may have had the resting ones looked through
            // before it was among them.
            if(job->hurried.load())
              append_ready(job);
            else
              rest(job);
          }
          // The last touch: the owner may go once no thread holds the job.
          job->holders.fetch_sub(1);
        }
      }
  };

  // Never destroyed: the last member to leave has ended the threads, and a curve left over at exit
  // must not find its pool gone. In static storage, and holding nothing on the heap while no curve is
  // a member, so that a module unloaded with it leaks nothing.
  RefillPool::Threads& RefillPool::threads_of_process()
  {
    alignas(Threads) static unsigned char storage[sizeof(Threads)];
    static Threads* const instance = new(storage) Threads;
    return *instance;
  }

  int RefillPool::size()
  {
    static const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 4, most_threads);
    return threads;
  }

  bool RefillPool::join()
  {
    Threads& p = threads_of_process();
    const std::lock_guard<std::mutex> lock(p.members);
    if(p.joined == 0)
    {
      p.wake.emplace();
      if(!p.wake->usable())
      {
        p.wake.reset();
        return false;
      }
      p.stopping.store(false);
      // The timer of threads that ended asleep as it: the new ones must take it up again.
      const std::lock_guard<std::mutex> lists(p.lists);
      p.timer = RefillJob::Clock::time_point::max();
    }
    // One thread per member and one more, so that a job launched finds a thread free; made here, on
    // the constructing thread, never on the audio thread or the pool's.
    const size_t wanted = std::min<size_t>(static_cast<size_t>(size()), static_cast<size_t>(p.joined) + 2);
    try
    {
      p.running.reserve(static_cast<size_t>(size()));
      while(p.running.size() < wanted)
        p.running.emplace_back([&p, slot = p.running.size()] { p.serve(slot); });
    }
    catch(const std::system_error&)
    {
      // Fewer threads than asked: those there are serve.
    }
    if(p.running.empty())
    {
      p.wake.reset();
      return false;
    }
    ++p.joined;
    return true;
  }

  void RefillPool::leave()
  {
    Threads& p = threads_of_process();
    const std::lock_guard<std::mutex> lock(p.members);
    if(--p.joined > 0)
      return;
    p.stopping.store(true);
    for(size_t n = 0; n < p.running.size(); ++n)
      p.wake->raise();
    for(std::thread& thread : p.running)
      thread.join();
    p.running.clear();
    p.running.shrink_to_fit();
    p.wake.reset();
  }

  void RefillPool::launch(RefillJob& job)
  {
    Threads& p = threads_of_process();
    RefillJob* top = p.launched.load(std::memory_order_relaxed);
    do
      job.next = top;
    while(!p.launched.compare_exchange_weak(top, &job, std::memory_order_release, std::memory_order_relaxed));
    p.wake->raise();
  }

  void RefillPool::nudge()
  {
    Threads& p = threads_of_process();
    p.nudges.fetch_add(1);
    // Every thread may be asleep with a resting job due later.
    for(int n = 0; n < size(); ++n)
      p.wake->raise();
  }

  void RefillPool::wait_until_released(const RefillJob& job)
  {
    while(job.holders.load() != 0)
      std::this_thread::yield();
  }

  bool RefillPool::on_pool_thread()
  {
    const std::thread::id self = std::this_thread::get_id();
    for(const std::atomic<std::thread::id>& id : threads_of_process().ids)
    {
      if(id.load() == self)
        return true;
    }
    return false;
  }
}
