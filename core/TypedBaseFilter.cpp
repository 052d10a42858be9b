#include "core/TypedBaseFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Sonel
{
  namespace
  {
    // Full-scale value of an integer sample type, as a double.
    template<typename T>
    constexpr double full_scale()
    {
      return static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    }

    template<typename Source>
    double to_double(Source x)
    {
      if constexpr(std::is_same_v<Source, int16_t>)
        return x * 3.0517578125e-05;
      else if constexpr(std::is_same_v<Source, int32_t>)
        return x * 4.656612873077393e-10;
      else if constexpr(std::is_same_v<Source, int64_t>)
        return static_cast<double>(x) / 9223372036854775808.0;
      else
        return static_cast<double>(x);
    }

    template<typename DataType>
    DataType from_double(double x)
    {
      if constexpr(std::is_floating_point_v<DataType>)
        return static_cast<DataType>(x);
      else
      {
        // Round to the nearest step and saturate at the type's limits.
        const double scaled = std::nearbyint(x * full_scale<DataType>());
        if(!(scaled > static_cast<double>(std::numeric_limits<DataType>::min())))
          return std::numeric_limits<DataType>::min();
        if(scaled >= full_scale<DataType>())
          return std::numeric_limits<DataType>::max();
        return static_cast<DataType>(scaled);
      }
    }

    template<typename Source, typename DataType>
    void convert_from(const Source* source, DataType* destination, int64_t size)
    {
      if constexpr(std::is_same_v<Source, DataType>)
        std::copy(source, source + size, destination);
      else
      {
        for(int64_t i = 0; i < size; ++i)
          destination[i] = from_double<DataType>(to_double(source[i]));
      }
    }
  }

  template<typename DataType>
  void convert_samples(const void* source, int source_type, DataType* destination, int64_t size)
  {
    switch(source_type)
    {
    case 0:
      convert_from(static_cast<const int16_t*>(source), destination, size);
      break;
    case 1:
      convert_from(static_cast<const int32_t*>(source), destination, size);
      break;
    case 2:
      convert_from(static_cast<const int64_t*>(source), destination, size);
      break;
    case 3:
      convert_from(static_cast<const float*>(source), destination, size);
      break;
    case 4:
      convert_from(static_cast<const double*>(source), destination, size);
      break;
    default:
      std::fill(destination, destination + size, DataType(0));
      break;
    }
  }

  template<typename DataType>
  TypedBaseFilter<DataType>::TypedBaseFilter(int32_t nb_input_ports, int32_t nb_output_ports)
    : BaseFilter(nb_input_ports, nb_output_ports)
  {
    array_type = sample_type_code<DataType>();
    rebuild_inputs();
    rebuild_outputs();
  }

  template<typename DataType>
  TypedBaseFilter<DataType>::~TypedBaseFilter() = default;

  template<typename DataType>
  void TypedBaseFilter<DataType>::rebuild_inputs()
  {
    const auto count = static_cast<size_t>(std::max(input_port_count, 0));
    input_storage.clear();
    input_storage.resize(count);
    inputs.assign(count, nullptr);
    input_capacity.assign(count, 0);
    input_last_size.assign(count, 0);
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::rebuild_outputs()
  {
    const auto count = static_cast<size_t>(std::max(output_port_count, 0));
    output_storage.clear();
    output_storage.resize(count);
    outputs.assign(count, nullptr);
    output_capacity.assign(count, 0);
    output_last_size.assign(count, 0);
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::set_input_port_count(int32_t count)
  {
    if(count == input_port_count)
      return;
    BaseFilter::set_input_port_count(count);
    rebuild_inputs();
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::set_output_port_count(int32_t count)
  {
    if(count == output_port_count)
      return;
    BaseFilter::set_output_port_count(count);
    rebuild_outputs();
  }

  template<typename DataType>
  int TypedBaseFilter<DataType>::get_sample_type() const
  {
    return sample_type_code<DataType>();
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::reconfigure()
  {
    rebuild_inputs();
    rebuild_outputs();
    BaseFilter::reconfigure();
  }

  template<typename DataType>
  const void* TypedBaseFilter<DataType>::get_output_samples(int32_t port) const
  {
    return outputs[static_cast<size_t>(port)];
  }

  namespace
  {
    // Unused samples after an array of `samples`, 0 to 7 cache lines, varying from port to port: arrays
    // of a few kilobytes allocated one after another would otherwise all start at about the same offset
    // in their pages, and a loop streaming several of them stalls on loads and stores that seem to
    // overlap (addresses a multiple of 4 KB apart). Smaller arrays fall at varied offsets anyway.
    template<typename DataType>
    int64_t tail_slack(const void* owner, size_t port, int64_t samples)
    {
      if(samples * static_cast<int64_t>(sizeof(DataType)) < 2048)
        return 0;
      constexpr int64_t per_line = std::max<int64_t>(1, 64 / static_cast<int64_t>(sizeof(DataType)));
      return static_cast<int64_t>(((reinterpret_cast<uintptr_t>(owner) >> 6) + 3 * port) % 8) * per_line;
    }

    // A new array of `size` block samples behind `history`, beginning with the old array's samples from
    // `kept_first` to `kept_end` (relative to its block), or with a zero history for a port not yet built.
    template<typename DataType>
    [[gnu::noinline]] DataType* grow_array(std::unique_ptr<DataType[]>& storage, DataType* block, int64_t& capacity,
                                           int64_t kept_first, int64_t kept_end, int64_t history, int64_t size,
                                           int64_t slack)
    {
      std::unique_ptr<DataType[]> fresh(new DataType[static_cast<size_t>(history + size + slack)]);
      if(capacity == 0)
        std::fill(fresh.get(), fresh.get() + history, DataType(0));
      else
        std::copy(block + kept_first, block + kept_end, fresh.get());
      storage = std::move(fresh);
      capacity = size;
      return storage.get() + history;
    }

    // Makes room for `size` block samples behind `history` samples and puts in front of them the
    // last `history` samples of the port's stream: the tail of the previous block (of `last_size`
    // samples), preceded by older history when that block was shorter. Zeros for a port not yet built.
    template<typename DataType>
    DataType* prepare_array(std::unique_ptr<DataType[]>& storage, DataType* block, int64_t& capacity,
                            int64_t& last_size, int64_t history, int64_t size, int64_t slack)
    {
      // A block larger than any since the last rebuild: the history carried over into a new array.
      if(capacity < size)
        block = grow_array(storage, block, capacity, last_size - history, last_size, history, size, slack);
      else if(history > 0 && last_size > 0)
      {
        // Ascending copy: the source never lies below the target, so overlapping runs are safe.
        std::copy(block + last_size - history, block + last_size, block - history);
      }
      last_size = size;
      return block;
    }

    // Room for `size` block samples before a block asks for it: the history and the last block move
    // over as they lie, so that the next block takes its history from them as from the old array.
    template<typename DataType>
    DataType* reserve_array(std::unique_ptr<DataType[]>& storage, DataType* block, int64_t& capacity,
                            int64_t last_size, int64_t history, int64_t size, int64_t slack)
    {
      return capacity < size ? grow_array(storage, block, capacity, -history, last_size, history, size, slack) : block;
    }
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::reserve_block(int64_t size)
  {
    for(size_t p = 0; p < inputs.size(); ++p)
    {
      if(connections[p].first == nullptr || BaseFilter::reads_in_place(static_cast<int32_t>(p)))
        continue;
      inputs[p] = reserve_array(input_storage[p], input_storage[p] ? input_storage[p].get() + input_history : nullptr,
                                input_capacity[p], input_last_size[p], input_history, size,
                                tail_slack<DataType>(this, p, input_history + size));
    }
    for(size_t p = 0; p < outputs.size(); ++p)
      outputs[p] = reserve_array(output_storage[p], outputs[p], output_capacity[p], output_last_size[p],
                                 output_history, size, tail_slack<DataType>(this, outputs.size() + p, output_history + size));
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::gather_inputs_from(size_t first, int64_t size)
  {
    for(size_t p = first; p < inputs.size(); ++p)
      gather_input(p, size);
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::gather_input(size_t p, int64_t size)
  {
    const auto [source, source_port] = connections[p];
    const int source_type = source->get_sample_type();
    const void* source_samples = source->get_output_samples(source_port);
    if(input_history <= source->get_output_history() && source_type == sample_type_code<DataType>())
    {
      inputs[p] = static_cast<const DataType*>(source_samples);
      return;
    }
    DataType* block = prepare_array(input_storage[p], input_storage[p] ? input_storage[p].get() + input_history : nullptr,
                                    input_capacity[p], input_last_size[p], input_history, size,
                                    tail_slack<DataType>(this, p, input_history + size));
    inputs[p] = block;
    convert_samples(source_samples, source_type, block, size);
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::prepare_outputs_from(size_t first, int64_t size)
  {
    for(size_t p = first; p < outputs.size(); ++p)
      prepare_output(p, size);
  }

  template<typename DataType>
  void TypedBaseFilter<DataType>::prepare_output(size_t p, int64_t size)
  {
    outputs[p] = prepare_array(output_storage[p], outputs[p], output_capacity[p], output_last_size[p], output_history,
                               size, tail_slack<DataType>(this, outputs.size() + p, output_history + size));
  }

  template void convert_samples<int16_t>(const void*, int, int16_t*, int64_t);
  template void convert_samples<int32_t>(const void*, int, int32_t*, int64_t);
  template void convert_samples<int64_t>(const void*, int, int64_t*, int64_t);
  template void convert_samples<float>(const void*, int, float*, int64_t);
  template void convert_samples<double>(const void*, int, double*, int64_t);

  template class TypedBaseFilter<int16_t>;
  template class TypedBaseFilter<int32_t>;
  template class TypedBaseFilter<int64_t>;
  template class TypedBaseFilter<float>;
  template class TypedBaseFilter<double>;
}
