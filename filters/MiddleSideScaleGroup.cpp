/*
 * Computes two sum/difference matrices and the scaling of their four outputs in one pass.
 * connected() verifies that the scaling filter is fed in the order the loop assumes, and
 * compute_fused() collects the port pointers into two arrays and passes them to the wrapper picked
 * at construction. The pointer order in those arrays is the contract between compute_fused() and
 * both wrappers.
 */
#include "filters/MiddleSideScaleGroup.h"

#include "core/WideLoops.h"

namespace Sonel
{
  template<typename DataType>
  MiddleSideScaleGroup<DataType>::MiddleSideScaleGroup(MiddleSideFilter<DataType>& first, MiddleSideFilter<DataType>& second,
                                                       VolumeFilter<DataType>& scale)
    : first(first), second(second), scale(scale), all{&first, &second, &scale}, wide(wide_loops())
  {
  }

  template<typename DataType>
  bool MiddleSideScaleGroup<DataType>::connected() const
  {
    if(scale.get_nb_input_ports() != 4 || scale.get_nb_output_ports() != 4)
      return false;
    for(int32_t port = 0; port < 4; ++port)
    {
      // Ports 0 and 1 must come from the first matrix, 2 and 3 from the second; port 3, for
      // example, expects output 1 of `second`. What feeds the matrices themselves is not checked.
      const std::pair<BaseFilter*, int32_t> from{port < 2 ? &first : &second, port % 2};
      if(scale.get_connection(port) != from)
        return false;
    }
    return true;
  }

  namespace
  {
    // Plain restrict parameters: the vectoriser trusts them where it would not trust copies.
    template<typename DataType>
    [[gnu::always_inline]] inline void matrices_scaled(
        const DataType* __restrict left1, const DataType* __restrict right1, const DataType* __restrict left2,
        const DataType* __restrict right2, DataType* __restrict middle1, DataType* __restrict side1,
        DataType* __restrict middle2, DataType* __restrict side2, DataType* __restrict scaled_middle1,
        DataType* __restrict scaled_side1, DataType* __restrict scaled_middle2, DataType* __restrict scaled_side2,
        int64_t size, double gain)
    {
#pragma GCC unroll 2
      for(int64_t i = 0; i < size; ++i)
      {
        // All four inputs are read and all four results kept in locals before anything is stored,
        // so scaling works on these values without reloading the matrix outputs.
        const DataType m1 = MiddleSideFilter<DataType>::middle_of(left1[i], right1[i]);
        const DataType s1 = MiddleSideFilter<DataType>::side_of(left1[i], right1[i]);
        const DataType m2 = MiddleSideFilter<DataType>::middle_of(left2[i], right2[i]);
        const DataType s2 = MiddleSideFilter<DataType>::side_of(left2[i], right2[i]);
        middle1[i] = m1;
        side1[i] = s1;
        middle2[i] = m2;
        side2[i] = s2;
        scaled_middle1[i] = VolumeFilter<DataType>::leveled(m1, gain);
        scaled_side1[i] = VolumeFilter<DataType>::leveled(s1, gain);
        scaled_middle2[i] = VolumeFilter<DataType>::leveled(m2, gain);
        scaled_side2[i] = VolumeFilter<DataType>::leveled(s2, gain);
      }
    }

    // The loop compiled for this processor's widest registers: two doubles at a time, or four.
    template<typename DataType>
    void scale_pairs(const DataType* const* in, DataType* const* out, int64_t size, double gain)
    {
      // Outputs 0 to 3 are the unscaled matrix results and 4 to 7 their scaled copies in the same
      // order.
      matrices_scaled(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], size, gain);
    }

#if defined(SONEL_WIDE_LOOPS)
    template<typename DataType>
    SONEL_WIDE_CLONE void scale_quads(const DataType* const* in, DataType* const* out, int64_t size, double gain)
    {
      matrices_scaled(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], size, gain);
    }
#endif
  }

  template<typename DataType>
  bool MiddleSideScaleGroup<DataType>::compute_fused(int64_t size)
  {
    // Changing the order here means changing the index lists in both wrappers as well. The scaling
    // factor is read once per call, so a block has a single gain.
    const DataType* const in[] = {first.inputs[0], first.inputs[1], second.inputs[0], second.inputs[1]};
    DataType* const out[] = {first.outputs[0], first.outputs[1], second.outputs[0], second.outputs[1],
                             scale.outputs[0], scale.outputs[1], scale.outputs[2], scale.outputs[3]};
#if defined(SONEL_WIDE_LOOPS)
    if(wide)
    {
      scale_quads(in, out, size, scale.volume);
      return true;
    }
#endif
    scale_pairs(in, out, size, scale.volume);
    return true;
  }

  template class MiddleSideScaleGroup<float>;
  template class MiddleSideScaleGroup<double>;
}
