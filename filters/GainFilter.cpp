#include "filters/GainFilter.h"

#include <stdexcept>
#include <thread>

namespace Sonel
{
  template<typename DataType>
  GainFilter<DataType>::GainFilter(int nb_channels, uint32_t table_size, uint32_t table_precision)
    : TypedBaseFilter<DataType>(nb_channels, nb_channels),
      table_size(table_size),
      table_precision(table_precision),
      gain_table(new double[table_size]())
  {
  }

  template<typename DataType>
  GainFilter<DataType>::~GainFilter() = default;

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
    // Only the task behind the handle can still own a pass: a task is launched only when no
    // pass is running, and replacing the handle waits for the previous task to return.
    if(recompute_handle.valid())
      recompute_handle.wait();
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
  //   If the exchange finds it set, a request has meanwhile launched a new pass, which will
  //   consume restart at its first entry; exactly one of them owns running.
  // - A pass may thus begin while a block is reading the table (a block that saw running
  //   clear just before it was taken back), so every pass first waits for table_in_use to drop.
  template<typename DataType>
  void GainFilter<DataType>::request_table_recompute()
  {
    restart.store(true);
    if(running.exchange(true))
      return;
    try
    {
      recompute_handle = std::async(std::launch::async, [this] { recompute_gain_table(); });
    }
    catch(...)
    {
      // No thread to be had: refill here rather than leave the table stale for good.
      recompute_gain_table();
    }
  }

  template<typename DataType>
  void GainFilter<DataType>::wait_until_table_unused() const
  {
    // A block that saw running clear may still be reading; it takes at most one block.
    while(table_in_use.load())
      std::this_thread::yield();
  }

  template<typename DataType>
  void GainFilter<DataType>::recompute_gain_table()
  {
    const double precision = table_precision;
    do
    {
      wait_until_table_unused();
      uint32_t i = 0;
      while(i < table_size)
      {
        if(restart.load() && restart.exchange(false))
          i = 0;
        gain_table[i] = compute_gain(i / precision);
        ++i;
      }
      running.store(false);
      // A request made after the last look at restart is seen here.
    } while(restart.load() && !running.exchange(true));
  }

  template<typename DataType>
  void GainFilter<DataType>::compute_block(int64_t size)
  {
    const double inverse = threshold_inverse.load(std::memory_order_relaxed);
    table_in_use.store(true);
    if(running.load())
    {
      table_in_use.store(false);
      for(int32_t channel = 0; channel < this->input_port_count; ++channel)
      {
        const DataType* in = this->inputs[channel];
        DataType* out = this->outputs[channel];
        for(int64_t i = 0; i < size; ++i)
          out[i] = static_cast<DataType>(compute_gain(inverse * in[i]));
      }
      return;
    }

    const double precision = table_precision;
    const double entries = table_size;
    const double* table = gain_table.get();
    for(int32_t channel = 0; channel < this->input_port_count; ++channel)
    {
      const DataType* in = this->inputs[channel];
      DataType* out = this->outputs[channel];
      for(int64_t i = 0; i < size; ++i)
      {
        const double v = precision * (in[i] * inverse);
        // Beyond the end, at or below -1, and NaN all read the last entry.
        const uint32_t k = (v > -1 && v < entries) ? static_cast<uint32_t>(static_cast<int64_t>(v)) : table_size - 1;
        out[i] = static_cast<DataType>(table[k]);
      }
    }
    table_in_use.store(false);
  }

  template class GainFilter<float>;
  template class GainFilter<double>;
}
