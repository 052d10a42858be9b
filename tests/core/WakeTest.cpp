// The refill worker's wake: raises are counted, never lost, and wake a sleeper on another thread.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/Wake.h"

TEST(Wake, RaisesBeforeTheWaitAreNotLostAndARaiseWakesTheSleeper)
{
  Sonel::Wake wake;
  ASSERT_TRUE(wake.usable());
  wake.raise();
  wake.raise();
  // Returns the current count, not the one after 0, so two raises are picked up by one wait.
  EXPECT_EQ(wake.wait_past(0), 2u) << "raised before the wait: no sleep";

  std::atomic<uint32_t> woken{0};
  std::thread sleeper([&] { woken.store(wake.wait_past(2)); });
  // May come before or after the sleeper starts to wait; the count reaches 3 either way, so the
  // result does not depend on timing.
  wake.raise();
  sleeper.join();
  EXPECT_EQ(woken.load(), 3u);
}

TEST(Wake, AnOwnerWaitingForAFlagWakesWhenItDrops)
{
  std::atomic<bool> running{true};
  std::thread pass([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag must change before the notification, or a woken waiter could still see true and
    // sleep on.
    running.store(false);
    Sonel::notify_waiters(running);
  });
  Sonel::wait_while(running, true);
  EXPECT_FALSE(running.load());
  pass.join();
  Sonel::wait_while(running, true);  // already dropped: returns at once
}

TEST(Wake, ATimedWaitEndsWithTheTimeOrTheRaise)
{
  Sonel::Wake wake;
  ASSERT_TRUE(wake.usable());
  // On a timeout the unchanged count comes back, which is how a caller tells it from a raise.
  EXPECT_EQ(wake.wait_past_for(0, std::chrono::microseconds(2000)), 0u) << "nothing raised: the time runs out";
  wake.raise();
  EXPECT_EQ(wake.wait_past_for(0, std::chrono::hours(1)), 1u) << "raised before the wait: no sleep";

  std::atomic<uint32_t> woken{0};
  std::thread sleeper([&] { woken.store(wake.wait_past_for(1, std::chrono::hours(1))); });
  wake.raise();
  sleeper.join();
  EXPECT_EQ(woken.load(), 2u);
}
