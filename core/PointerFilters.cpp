/*
 * Moves audio between arrays owned by the caller and the filter graph, one block per compute call.
 * Both filters keep a frame position that grows by the full block size each time, even past the
 * end of the array, so successive blocks continue where the last one stopped. The source hands out
 * pointers into a planar array when it can and copies otherwise; the sink always copies.
 */
#include <algorithm>

#include "core/InPointerFilter.h"
#include "core/OutPointerFilter.h"

namespace Sonel
{
  namespace
  {
    // The two counts are the array's dimensions in memory order: 2 by 512 planar and 512 by 2
    // interleaved both mean 2 channels of 512 frames.
    int32_t channels_of(int32_t first_count, int64_t second_count, bool interleaved)
    {
      return interleaved ? static_cast<int32_t>(second_count) : first_count;
    }

    int64_t frames_of(int32_t first_count, int64_t second_count, bool interleaved)
    {
      return interleaved ? first_count : second_count;
    }
  }

  template<typename DataType>
  InPointerFilter<DataType>::InPointerFilter(const DataType* array, int32_t first_count, int64_t second_count,
                                             bool interleaved)
    : TypedBaseFilter<DataType>(0, channels_of(first_count, second_count, interleaved)), array(array),
      array_size(frames_of(first_count, second_count, interleaved)),
      channels(channels_of(first_count, second_count, interleaved)), interleaved(interleaved)
  {
  }

  template<typename DataType>
  void InPointerFilter<DataType>::compute_block(int64_t size)
  {
    if(!interleaved && array_size - position >= size) [[likely]]
    {
      // The whole block lies in the caller's planar array: consumers read it there, as they read
      // any source's outputs, instead of a copy. Nothing ever writes through this pointer, and
      // it is fetched again every cycle, within which the caller keeps the array valid.
      DataType** output = this->outputs.data();
      for(int32_t c = 0; c < channels; ++c)
        output[c] = const_cast<DataType*>(array + c * array_size + position);
      position += size;
      return;
    }
    copy_block(size);
  }

  template<typename DataType>
  void InPointerFilter<DataType>::copy_block(int64_t size)
  {
    // The position may already lie past the end, so the difference is clamped at zero. With 1000
    // frames, position 960 and a block of 64, n is 40 and the last 24 samples become zeros.
    const int64_t n = std::min(std::max<int64_t>(array_size - position, 0), size);
    for(int32_t c = 0; c < channels; ++c)
    {
      // An earlier block may have left this output pointing into the caller's array, so it is set
      // back to the filter's own storage before anything is written.
      const auto port = static_cast<size_t>(c);
      // Padding or interleaving: the samples go to the endpoint's own array.
      DataType* out = this->outputs[port] = this->output_storage[port].get() + this->output_history;
      if(n > 0)
      {
        if(!interleaved)
        {
          const DataType* start = array + c * array_size + position;
          std::copy(start, start + n, out);
        }
        else
        {
          for(int64_t i = 0; i < n; ++i)
            out[i] = array[(position + i) * channels + c];
        }
      }
      std::fill(out + n, out + size, DataType(0));
    }
    position += size;
  }

  template<typename DataType>
  OutPointerFilter<DataType>::OutPointerFilter(DataType* array, int32_t first_count, int64_t second_count,
                                               bool interleaved)
    : TypedBaseFilter<DataType>(channels_of(first_count, second_count, interleaved), 0), array(array),
      array_size(frames_of(first_count, second_count, interleaved)),
      channels(channels_of(first_count, second_count, interleaved)), interleaved(interleaved)
  {
  }

  template<typename DataType>
  void OutPointerFilter<DataType>::compute_block(int64_t size)
  {
    // Frames beyond the array are dropped: with 100 frames, position 64 and a block of 64, only 36
    // are written.
    const int64_t n = std::min(std::max<int64_t>(array_size - position, 0), size);
    if(n <= 0)
    {
      position += size;
      return;
    }
    for(int32_t c = 0; c < channels; ++c)
    {
      const DataType* in = this->inputs[static_cast<size_t>(c)];
      if(!interleaved)
        std::copy(in, in + n, array + c * array_size + position);
      else
      {
        for(int64_t i = 0; i < n; ++i)
          array[(position + i) * channels + c] = in[i];
      }
    }
    position += size;
  }

  template class InPointerFilter<double>;
  template class OutPointerFilter<double>;
}
