/*
 * Runs two middle/side matrices and the scale of their four outputs as one loop. connected()
 * checks that the scale reads the matrices in port order; compute_fused() and compute_detection()
 * both end in run(), differing only in whether the first matrix and its half of the scale are
 * computed. The members' blocks must be prepared before either is called.
 */
#include "filters/MiddleSideScaleGroup.h"

#include <cmath>

#include "core/WideForms.h"
#include "filters/MiddleSideScaleLoops.h"

namespace Sonel
{
  template<typename DataType>
  MiddleSideScaleGroup<DataType>::MiddleSideScaleGroup(MiddleSideFilter<DataType>& first, MiddleSideFilter<DataType>& second,
                                                       VolumeFilter<DataType>& scale)
    : first(first), second(second), scale(scale), all{&first, &second, &scale}, wide(wide_forms())
  {
  }

  template<typename DataType>
  bool MiddleSideScaleGroup<DataType>::connected() const
  {
    // Checked first, so that the loop below asks only for ports that exist.
    if(scale.get_nb_input_ports() != 4 || scale.get_nb_output_ports() != 4)
      return false;
    for(int32_t port = 0; port < 4; ++port)
    {
      // Ports 0 and 1 must read outputs 0 and 1 of `first`, ports 2 and 3 those of `second`: port
      // 3 gives {&second, 1}.
      const std::pair<BaseFilter*, int32_t> from{port < 2 ? &first : &second, port % 2};
      if(scale.get_connection(port) != from)
        return false;
    }
    return true;
  }

  namespace MiddleSideScaleLoops
  {
    template<typename DataType>
    void run_pairs(const DataType* const* in, DataType* const* out, int64_t size, double gain, bool bounded, bool stored,
                   bool audio)
    {
      run_arrays(in, out, size, gain, bounded, stored, audio);
    }

    template void run_pairs<float>(const float* const*, float* const*, int64_t, double, bool, bool, bool);
    template void run_pairs<double>(const double* const*, double* const*, int64_t, double, bool, bool, bool);
  }

  // Accepts every block, whatever `kept` holds.
  template<typename DataType>
  bool MiddleSideScaleGroup<DataType>::compute_fused(int64_t size, uint32_t kept)
  {
    run(size, kept, true);
    return true;
  }

  // Leaves the outputs of `first` and the scale's outputs 0 and 1 unwritten. A caller that can't
  // make them itself may still call compute_fused() afterwards, which computes the detection again
  // from the same inputs.
  template<typename DataType>
  void MiddleSideScaleGroup<DataType>::compute_detection(int64_t size, uint32_t kept)
  {
    run(size, kept, false);
  }

  template<typename DataType>
  void MiddleSideScaleGroup<DataType>::run(int64_t size, uint32_t kept, bool with_audio)
  {
    // The matrices (members 0 and 1) that the scale alone reads.
    const bool stored = (kept & 0b011) != 0;
    const auto audio = first.prepared_block(), detection = second.prepared_block(), scaled = scale.prepared_block();
    // The positions are what run_arrays expects: in[2] is the second matrix's left, out[6] its
    // scaled middle. out[0] to out[3] are passed even when `stored` is false, and then not
    // written.
    const DataType* const in[] = {audio.inputs[0], audio.inputs[1], detection.inputs[0], detection.inputs[1]};
    DataType* const out[] = {audio.outputs[0],  audio.outputs[1],  detection.outputs[0], detection.outputs[1],
                             scaled.outputs[0], scaled.outputs[1], scaled.outputs[2],    scaled.outputs[3]};
    // Read anew each block, as exact() does below: a volume raised to 2^64 brings the saturation
    // back from the next block on.
    const double gain = scale.get_volume();
    if(wide)
      MiddleSideScaleLoops::run_wide(in, out, size, gain, exact(), stored, with_audio);
    else
      MiddleSideScaleLoops::run_pairs(in, out, size, gain, exact(), stored, with_audio);
  }

  template class MiddleSideScaleGroup<float>;
  template class MiddleSideScaleGroup<double>;
}
