#pragma once

#include <cstdint>

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Destination endpoint: copies its input ports, one per channel, into a caller-owned array
  /// (planar or interleaved). Samples beyond the end of the array are dropped.
  template<typename DataType>
  class OutPointerFilter final : public TypedBaseFilter<DataType>
  {
  public:
    /// Counts are the array's dimensions in memory order, outer first:
    /// planar (channels, frames), interleaved (frames, channels).
    OutPointerFilter(DataType* array, int32_t first_count, int64_t second_count, bool interleaved);

    /// Points at a new array of `size` frames and starts writing it at frame 0.
    void set_pointer(DataType* new_array, int64_t size)
    {
      array = new_array;
      array_size = size;
      position = 0;
    }

    int64_t get_position() const { return position; }
    int32_t get_channels() const { return channels; }
    int64_t get_array_size() const { return array_size; }

  protected:
    void compute_block(int64_t size) override;

  private:
    int64_t position = 0;
    DataType* array;
    int64_t array_size;
    int32_t channels;
    bool interleaved;
  };

  extern template class OutPointerFilter<double>;
}
