#include "filters/GainFilter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

#include "core/Wake.h"

namespace Sonel
{
  template<typename DataType>
  GainFilter<DataType>::GainFilter(int nb_channels, uint32_t table_size, uint32_t table_precision)
    : TypedBaseFilter<DataType>(nb_channels, nb_channels),
      table_size(table_size),
      table_precision(table_precision),
      gain_table(new double[table_size]()),
      // No thread to be had: the setters refill the table themselves.
      pooled(RefillPool::join())
  {
  }

  template<typename DataType>
  GainFilter<DataType>::~GainFilter()
  {
    stop_refill_worker();
  }

  template<typename DataType>
  void GainFilter<DataType>::stop_refill_worker()
  {
    if(!pooled)
      return;
    wait_for_table();
    RefillPool::wait_until_released(*this);
    RefillPool::leave();
    pooled = false;
  }

  template<typename DataType>
  RefillJob::Clock::duration GainFilter<DataType>::settling_time() const
  {
    using namespace std::chrono;
    return std::clamp<Clock::duration>(9 * rest.pass_time, milliseconds(4), milliseconds(50));
  }

  // While changes keep coming, a pass would be cut short by the next one, so the curve rests instead
  // until they have stopped for the settling time, from the cut for a pass just cut short, else from the
  // end of the last attempt (an edit long after it is served at once). It is looked at again only when
  // its rest would end (a look in between could but move the end later), so the table is back at most
  // two settling times and a pass after the last change. And after every attempt, nine times its length
  // at rest: whatever the pace of the changes (at large blocks a change may come just after the settling
  // time, again and again), the refill spends at most a tenth of a core.
  template<typename DataType>
  bool GainFilter<DataType>::rests_until(Clock::time_point& again)
  {
    const Clock::time_point now = Clock::now();
    const Clock::duration settling = settling_time();
    if(restart.load() && restart.exchange(false))
      rest.quiet_since = now;
    const Clock::time_point due = std::max(rest.quiet_since + settling, rest.last_attempt_end + 9 * rest.last_attempt);
    if(due <= now || hurried.load())
      return false;
    again = due;
    return true;
  }

  // The pool's step: a resting one reads none of the lines a block writes but the flags'.
  template<typename DataType>
  bool GainFilter<DataType>::refill_step(Clock::time_point& again)
  {
    if(!rest.resting)
    {
      // Fresh from a launch, whose request does not count against the rest.
      restart.exchange(false);
      rest.quiet_since = rest.last_attempt_end;
      rest.resting = true;
    }
    while(!rests_until(again))
    {
      if(attempt())
        return true;
    }
    return false;
  }

  template<typename DataType>
  void GainFilter<DataType>::set_threshold(double threshold)
  {
    if(!(threshold > 0))
      throw std::out_of_range("Threshold factor must be strictly positive value");
    threshold_inverse.store(1 / threshold, std::memory_order_relaxed);
  }

  template<typename DataType>
  double GainFilter<DataType>::get_threshold() const
  {
    return 1 / threshold_inverse.load(std::memory_order_relaxed);
  }

  template<typename DataType>
  void GainFilter<DataType>::set_ratio(double ratio)
  {
    if(!(ratio > 0))
      throw std::out_of_range("Ratio factor must be higher than 0");
    this->ratio.store(ratio, std::memory_order_relaxed);
    request_table_recompute();
  }

  template<typename DataType>
  double GainFilter<DataType>::get_ratio() const
  {
    return ratio.load(std::memory_order_relaxed);
  }

  template<typename DataType>
  bool GainFilter<DataType>::is_recomputing() const
  {
    return running.load();
  }

  template<typename DataType>
  void GainFilter<DataType>::wait_for_table()
  {
    hurried.store(true);
    // A resting curve is run at once.
    if(pooled && running.load())
      RefillPool::nudge();
    for(;;)
    {
      if(running.load())
      {
        wait_while(running, true);
        continue;
      }
      // Clear running with restart set: a pass at its end, about to take running back.
      if(!restart.load())
        break;
      std::this_thread::yield();
    }
    hurried.store(false);
  }

  // How a request can never be lost. Every access to the two flags is sequentially
  // consistent, so they all fall into one total order.
  // - A request stores restart first, then exchanges running to true; if running was clear,
  //   this request starts the pass. (Testing running and then setting restart would leave a
  //   gap: the pass could clear running and take its last look at restart in between.)
  // - If running was set, the pass owning it clears it later in the order than that exchange,
  //   and looks at restart once more after clearing; so it sees the request, unless a look
  //   before an entry consumed it already, and then the table was started over anyway.
  // - A pass that finds restart set after clearing running takes running back by exchange.
  //   If the exchange finds it set, a request has meanwhile launched a new pass (the worker
  //   runs it as soon as this one returns), which will
  //   consume restart at its first entry; exactly one of them owns running.
  // - A request that finds running set needs no exchange: the pass clears it later in the order
  //   than that look, so the same argument holds, and an automated block writes nothing to it.
  // - A pass may thus begin while a block is reading the table (a block that saw running
  //   clear just before it was taken back), so every pass first waits for table_in_use to drop.
  // - A pass that clears running may find the curve launched again before its step has returned,
  //   and another pool thread running it: past that store it touches only the two flags.
  // A launch pushes the curve onto the pool's stack: the caller (possibly the audio thread) creates
  // no thread, allocates nothing and never waits.
  template<typename DataType>
  void GainFilter<DataType>::request_table_recompute()
  {
    restart.store(true);
    if(running.load() || running.exchange(true))
      return;
    if(!pooled)
    {
      // No pool: refill here rather than leave the table stale for good.
      recompute_gain_table();
      return;
    }
    RefillPool::launch(*this);
  }

  template<typename DataType>
  void GainFilter<DataType>::wait_until_table_unused() const
  {
    // A block that saw running clear may still be reading; it takes at most one block.
    while(table_in_use.load())
      std::this_thread::yield();
  }

  template<typename DataType>
  bool GainFilter<DataType>::fill_table(bool pool)
  {
    const double precision = table_precision;
    // Entries are computed a few ahead; restart is still looked at before each one is written.
    double u[entries_ahead], ahead[entries_ahead];
    uint32_t i = 0;
    while(i < table_size)
    {
      const uint32_t first = i, count = std::min(entries_ahead, table_size - first);
      for(uint32_t k = 0; k < count; ++k)
        u[k] = (first + k) / precision;
      compute_gains_at(u, ahead, static_cast<int>(count));
      for(; i < first + count; ++i)
      {
        if(restart.load() && restart.exchange(false))
        {
          if(pool && i > 0)
            return false;
          i = 0;
          break;
        }
        gain_table[i] = ahead[i - first];
      }
    }
    return true;
  }

  template<typename DataType>
  bool GainFilter<DataType>::release_table()
  {
    running.store(false);
    notify_waiters(running);
    // A request made after the last look at restart is seen here.
    return !restart.load() || running.exchange(true);
  }

  template<typename DataType>
  void GainFilter<DataType>::compute_gains_at(const double* u, double* gains, int count) const
  {
    for(int k = 0; k < count; ++k)
      gains[k] = compute_gain(u[k]);
  }

  template<typename DataType>
  void GainFilter<DataType>::recompute_gain_table()
  {
    do
    {
      wait_until_table_unused();
      fill_table(false);
    }
    while(!release_table());
  }

  // On the pool, one attempt at a pass: true when the table is back; false when a change cut it short or
  // a request after its end took it back, and the curve rests first. Past the release it touches nothing:
  // another thread may be running the curve.
  template<typename DataType>
  bool GainFilter<DataType>::attempt()
  {
    wait_until_table_unused();
    const Clock::time_point begun = Clock::now();
    const bool whole = fill_table(true);
    rest.last_attempt_end = Clock::now();
    rest.last_attempt = rest.last_attempt_end - begun;
    if(!whole)
    {
      rest.quiet_since = rest.last_attempt_end;
      return false;
    }
    rest.pass_time = rest.last_attempt;
    rest.resting = false;
    if(release_table())
      return true;
    // Taken back: it rests from the end of this pass first.
    rest.resting = true;
    return false;
  }

  template<typename DataType>
  void GainFilter<DataType>::compute_gains(const DataType* in, DataType* out, int64_t size, double inverse) const
  {
    for(int64_t i = 0; i < size; ++i)
      out[i] = static_cast<DataType>(compute_gain(direct_input(in[i], inverse)));
  }

  template<typename DataType>
  double GainFilter<DataType>::table_point(double u) const
  {
    const double precision = table_precision;
    const double v = precision * u;
    if(v > -1 && v < 0)
      return 0;
    return (table_size - 1) / precision;
  }

  template<typename DataType>
  void GainFilter<DataType>::compute_block(int64_t size)
  {
    const std::optional<TableLookup> lookup = begin_table_lookup();
    if(!lookup)
    {
      const double inverse = threshold_inverse.load(std::memory_order_relaxed);
      for(int32_t channel = 0; channel < this->input_port_count; ++channel)
        compute_gains(this->inputs[channel], this->outputs[channel], size, inverse);
      return;
    }
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      const DataType* in = this->inputs[channel];
      DataType* out = this->outputs[channel];
      for(int64_t i = 0; i < size; ++i)
        out[i] = (*lookup)(in[i]);
    }
    end_table_lookup();
  }

  template class GainFilter<float>;
  template class GainFilter<double>;
}
