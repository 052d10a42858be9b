// The threads of the process that refill the gain curves' tables: a few for every curve of every
// instance, not one per curve.
#pragma once

#include <atomic>
#include <chrono>

namespace Sonel
{
  /// What the pool runs: a curve whose table wants a pass, launched by its owner and run in steps
  /// until the table is done, resting between steps while its settings keep changing. It starts a line,
  /// which the pool writes at every step: an owner keeps what its blocks read off it.
  class alignas(64) RefillJob
  {
  public:
    using Clock = std::chrono::steady_clock;

  protected:
    ~RefillJob() = default;
    /// One step on a pool thread. True when the job is done; false to be run again at `again` or
    /// as soon as it is hurried.
    virtual bool refill_step(Clock::time_point& again) = 0;

    /// Set by an owner waiting for the table: a resting job is run at once.
    std::atomic<bool> hurried{false};

  private:
    friend class RefillPool;
    // The pool's: the job's place in its launched stack or its lists (the resting one in order of due
    // time, both ways), and when a resting job is due.
    RefillJob* next = nullptr;
    RefillJob* previous = nullptr;
    Clock::time_point due{};
    // How many pool threads hold the job; past the end of a step that ended it, another may start.
    std::atomic<int> holders{0};
  };

  /// Threads made as curves join (on their constructing threads, so with their priority), one per
  /// curve and one more up to size(), and all ended when the last curve leaves. Threads take jobs in
  /// the order launched; a resting job holds no thread.
  class RefillPool
  {
  public:
    /// Its threads: one fewer than the processor runs at once, so that the audio thread keeps a core
    /// while many tables refill, and 4 to 16.
    static int size();

    /// Joins the pool, adding a thread while it has fewer than size(). False when none could be started.
    static bool join();
    /// Leaves it; the last member ends the threads. None of the member's jobs may be launched then.
    static void leave();
    /// Hands a job to the pool: no lock, no allocation, no wait, so the audio thread may launch.
    static void launch(RefillJob& job);
    /// Makes the pool look at its resting jobs now, for one that has been hurried.
    static void nudge();
    /// Waits until no pool thread holds the job (an owner's wait, short: the end of a step).
    static void wait_until_released(const RefillJob& job);
    /// True on the pool's threads.
    static bool on_pool_thread();

  private:
    struct Threads;
    static Threads& threads_of_process();
  };
}
