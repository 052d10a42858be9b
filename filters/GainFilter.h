#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "core/MathVectors.h"
#include "core/TypedBaseFilter.h"
#include "filters/RefillPool.h"

namespace Sonel
{
  /// Base of the static gain curves: maps each input sample, normalised by the threshold,
  /// to a gain. The curve is sampled into a lookup table (entry i at u = i / precision) that
  /// is refilled on the process's refill pool whenever a setting of the curve's shape changes;
  /// while a refill is pending or running, blocks evaluate the curve directly instead.
  ///
  /// Threads: setters and wait_for_table() are called from one thread at a time, compute_block
  /// from one (possibly other) thread, and the refill runs on a pool thread. The first curve's
  /// constructor starts the pool, so its threads take the constructing thread's priority, never the
  /// audio thread's; a setter only hands the curve to the pool (no thread created, nothing
  /// allocated, no lock taken).
  /// While changes keep coming (automation), the pool does not start passes they would cut short:
  /// after a pass cut short, or soon after the last one, the curve first rests until the changes
  /// have stopped for the settling time, nine passes' time (4 to 50 ms), and until nine times its
  /// last attempt's length has passed since that attempt, so its refill spends at most a tenth of a
  /// core whatever the pace of the changes. The table is back a pass after the later of those: at
  /// most two settling times after the last change, or nine passes' time after a pass it cut short.
  /// A resting curve holds no thread, and its steps read none of the lines a block writes but the
  /// flags'.
  /// A concrete curve's destructor must call stop_refill_worker() first: the pool calls its
  /// compute_gain.
  template<typename DataType>
  class GainFilter : public TypedBaseFilter<DataType>, private RefillJob
  {
  public:
    GainFilter(int nb_channels, uint32_t table_size, uint32_t table_precision);
    ~GainFilter() override;

    /// Threshold > 0, in the unit of the input; applies from the next block, no refill.
    void set_threshold(double threshold);
    double get_threshold() const;
    /// Ratio > 0; starts a refill.
    void set_ratio(double ratio);
    double get_ratio() const;

    /// True while a refill is pending or running (blocks then take the direct path).
    bool is_recomputing() const;
    /// Blocks until no refill is pending or running, so the next block reads the table.
    void wait_for_table();
    /// True while the curve is a member of the refill pool; without it (no thread could be started)
    /// setters refill the table themselves.
    bool has_refill_worker() const { return pooled; }

    const double* get_table() const { return gain_table.get(); }
    uint32_t get_table_size() const { return table_size; }
    uint32_t get_table_precision() const { return table_precision; }

    /// The table index of one block, a sample at a time in each lane of `Lane` (a double, or channels
    /// side by side in a vector of the core's vocabulary): what compute_block runs on the table path, and
    /// what a loop computing this filter together with others runs, to the same bits.
    template<class Lane = double>
    struct TableIndex
    {
      Lane inverse, precision, entries, last;

      [[gnu::always_inline]] Math::Vectors::Indices<Lane> operator()(Lane in) const
      {
        using namespace Math::Vectors;
        const Lane v = precision * (in * inverse);
        // Beyond the end, at or below -1, and NaN all read the last entry, which is exact as a double. The
        // index fits 32 bits, whose conversion is one SSE2 instruction on 32-bit x86 too (a 64-bit one
        // switches the x87 rounding mode).
        return truncate(select(both(less(splat<Lane>(-1), v), less(v, entries)), v, last));
      }

      /// The indices of several channels' tables, one per lane.
      template<class... One>
      [[gnu::always_inline]] static TableIndex side_by_side(const One&... one)
      {
        using Math::Vectors::lanes_of;
        return {lanes_of<Lane>(one.inverse...), lanes_of<Lane>(one.precision...), lanes_of<Lane>(one.entries...),
                lanes_of<Lane>(one.last...)};
      }
    };
    /// The table read of one block, a sample at a time.
    struct TableLookup
    {
      const double* table;
      TableIndex<> index;

      [[gnu::always_inline]] DataType operator()(DataType in) const
      {
        return static_cast<DataType>(table[static_cast<uint32_t>(index(in))]);
      }
    };
    /// Starts a block's reading of the table: nullopt while a refill is pending or running (the
    /// block must then take the direct path). A lookup must be followed by end_table_lookup()
    /// once the block's reads are done, before the next setter call can be answered.
    std::optional<TableLookup> begin_table_lookup()
    {
      // While a refill runs (automation) the block writes nothing the pool reads.
      if(running.load())
        return std::nullopt;
      const double inverse = threshold_inverse.load(std::memory_order_relaxed);
      table_in_use.store(true);
      if(running.load())
      {
        table_in_use.store(false, std::memory_order_release);
        return std::nullopt;
      }
      return TableLookup{gain_table.get(), {inverse, static_cast<double>(table_precision),
                                            static_cast<double>(table_size), static_cast<double>(table_size - 1)}};
    }
    // Releases the block's reads to the pass that waits for the flag to drop; only raising it must be
    // ordered before the look at running.
    void end_table_lookup() { table_in_use.store(false, std::memory_order_release); }

    /// Full passes over the table until no request is left, off the pool (construction, or setters
    /// without it).
    void recompute_gain_table();
    /// The curve at normalised input u; may run on the refill task and the audio thread at once.
    virtual double compute_gain(double u) const = 0;
    /// compute_gain at u[0] to u[count - 1], to the same bits: what the refill computes ahead of the entries it
    /// writes, at most entries_ahead at a time. A curve may evaluate them together (in lanes), where the
    /// processor overlaps their long chains.
    virtual void compute_gains_at(const double* u, double* gains, int count) const;
    static constexpr uint32_t entries_ahead = 32;

    /// The direct path of one channel: out[i] = compute_gain(direct_input(in[i], inverse)), what blocks
    /// compute while the table refills. A curve may evaluate itself here without a virtual call per
    /// sample, to the same bits.
    virtual void compute_gains(const DataType* in, DataType* out, int64_t size, double inverse) const;
    /// 1 / threshold, as the blocks read it.
    double get_threshold_inverse() const { return threshold_inverse.load(std::memory_order_relaxed); }

  protected:
    void compute_block(int64_t size) override;
    /// inverse × x, or where the table path would read for an input it cannot index (negative,
    /// infinite, NaN): no curve sees those.
    double direct_input(double x, double inverse) const
    {
      const double u = inverse * x;
      if(!(u >= 0 && u < std::numeric_limits<double>::infinity())) [[unlikely]]
        return table_point(u);
      return u;
    }
    /// Called by every setter of the curve's shape, after the new value is stored.
    void request_table_recompute();
    /// Waits for the pass in progress, if any, then leaves the pool. Idempotent.
    void stop_refill_worker();

    // Settings are read by the refill task while a setter may write them; relaxed is enough
    // because every write is followed by a sequentially consistent store of restart. Past the pool's
    // line (the compiler would fill the rest of it with them).
    alignas(64) std::atomic<double> threshold_inverse{1.0};
    std::atomic<double> ratio{1.0};
    const uint32_t table_size;
    const uint32_t table_precision;
    std::unique_ptr<double[]> gain_table;
    // The two flags every automated block and the pool's pass both touch, on a line of their own.
    alignas(64) std::atomic<bool> running{false};
    std::atomic<bool> restart{false};

  private:
    // Set by compute_block around its look at running and its table reads, so that a pass
    // never starts rewriting the table under a block that chose the table path.
    alignas(64) std::atomic<bool> table_in_use{false};
    bool pooled = false;
    // The pool's, one step at a time, on a line of their own (a concrete curve's settings follow, which
    // every block on the direct path reads): whether the curve is resting, since when the changes have
    // rested, when its last attempt at a pass ended and how long it took, how long the last whole
    // pass took.
    struct alignas(64) Rest
    {
      bool resting = false;
      Clock::time_point quiet_since{};
      Clock::time_point last_attempt_end{};
      Clock::duration last_attempt{};
      Clock::duration pass_time{};
    } rest;

    void wait_until_table_unused() const;
    // One pass; false when a change cut it short on the pool (elsewhere it starts over).
    bool fill_table(bool pool);
    // Clears running; false when a request made meanwhile took it back, to be served by the caller.
    bool release_table();
    bool attempt();
    Clock::duration settling_time() const;
    // Whether a resting curve rests on, and until when it is looked at again.
    bool rests_until(Clock::time_point& again);
    bool refill_step(Clock::time_point& again) override;
    // Where the table path would look for an input it cannot index (negative, infinite, NaN).
    [[gnu::cold, gnu::noinline]] double table_point(double u) const;
  };

  extern template class GainFilter<float>;
  extern template class GainFilter<double>;
}
