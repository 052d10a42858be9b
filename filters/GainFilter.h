#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Base of the static gain curves: maps each input sample, normalised by the threshold,
  /// to a gain. The curve is sampled into a lookup table (entry i at u = i / precision) that
  /// is refilled on a background task whenever a setting of the curve's shape changes; while
  /// a refill is pending or running, blocks evaluate the curve directly instead.
  ///
  /// Threads: setters and wait_for_table() are called from one thread at a time, compute_block
  /// from one (possibly other) thread, and the refill task runs on its own.
  template<typename DataType>
  class GainFilter : public TypedBaseFilter<DataType>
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

    const double* get_table() const { return gain_table.get(); }
    uint32_t get_table_size() const { return table_size; }
    uint32_t get_table_precision() const { return table_precision; }

    /// One full pass over the table, starting over whenever a new request arrives.
    virtual void recompute_gain_table();
    /// The curve at normalised input u; may run on the refill task and the audio thread at once.
    virtual double compute_gain(double u) const = 0;

  protected:
    void compute_block(int64_t size) override;
    /// Called by every setter of the curve's shape, after the new value is stored.
    void request_table_recompute();

    // Settings are read by the refill task while a setter may write them; relaxed is enough
    // because every write is followed by a sequentially consistent store of restart.
    std::atomic<double> threshold_inverse{1.0};
    std::atomic<double> ratio{1.0};
    const uint32_t table_size;
    const uint32_t table_precision;
    std::unique_ptr<double[]> gain_table;
    std::future<void> recompute_handle;
    std::atomic<bool> running{false};
    std::atomic<bool> restart{false};

  private:
    // Set by compute_block around its look at running and its table reads, so that a pass
    // never starts rewriting the table under a block that chose the table path.
    std::atomic<bool> table_in_use{false};

    void wait_until_table_unused() const;
  };

  extern template class GainFilter<float>;
  extern template class GainFilter<double>;
}
