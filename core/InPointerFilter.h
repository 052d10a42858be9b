#pragma once

#include <cstdint>

#include "core/TypedBaseFilter.h"

namespace Sonel
{
  /// Source endpoint: turns a caller-owned array (planar or interleaved) into output ports,
  /// one per channel. A block past the end of the array is padded with zeros.
  template<typename DataType>
  class InPointerFilter final : public TypedBaseFilter<DataType>
  {
  public:
    /// Counts are the array's dimensions in memory order, outer first:
    /// planar (channels, frames), interleaved (frames, channels).
    InPointerFilter(const DataType* array, int32_t first_count, int64_t second_count, bool interleaved);

    /// Points at a new array of `size` frames and starts reading it from frame 0.
    void set_pointer(const DataType* new_array, int64_t size)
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
    // Padding or interleaving: the block copied into the endpoint's own arrays.
    [[gnu::noinline]] void copy_block(int64_t size);

    int64_t position = 0;
    const DataType* array;
    int64_t array_size;
    int32_t channels;
    bool interleaved;
  };

  extern template class InPointerFilter<double>;
}
