#pragma once

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "filters/GainFilter.h"

namespace Sonel::Testing
{
  // A plain curve (ratio × u) whose refill task can be held inside one evaluation (the first
  // one it makes, or the one at a given u), so a test can act at a known point of a pass. A held
  // pass holds a thread of the refill pool: a test holds at most four at once (the pool's least size).
  class HeldCurve : public GainFilter<double>
  {
  public:
    HeldCurve(uint32_t size, uint32_t precision) : GainFilter<double>(1, size, precision) { recompute_gain_table(); }
    ~HeldCurve() override
    {
      open();
      stop_refill_worker();
    }

    double compute_gain(double u) const override
    {
      // Only the pool's passes are held, never a block on the direct path.
      if(RefillPool::on_pool_thread())
      {
        ++worker_evaluations;
        const double at = held_at.load();
        while(held.load() && (std::isnan(at) || at == u))
        {
          waiting.store(true);
          std::this_thread::yield();
        }
      }
      return get_ratio() * u;
    }

    void hold(double at = std::numeric_limits<double>::quiet_NaN())
    {
      held_at.store(at);
      waiting.store(false);
      held.store(true);
    }
    void open() { held.store(false); }
    void wait_until_worker_held() const
    {
      while(!waiting.load())
        std::this_thread::yield();
    }

    mutable std::atomic<int> worker_evaluations{0};

  private:
    std::atomic<bool> held{false};
    std::atomic<double> held_at{0};
    mutable std::atomic<bool> waiting{false};
  };
}
