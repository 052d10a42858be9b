/*
 * Computes a stereo gain, its volumes, an optional middle/side matrix with its scale, and the
 * dry/wet mix in fused loops, where each vector of samples goes through its steps before the next
 * is loaded. connected() tells whether the filters are wired the way those loops assume. Both
 * compute entries end in run(), which gathers the filters' buffers and factors for the block into
 * one MixArrays and hands it to the pairs or the wide loop. A null matrix selects the plain layout
 * throughout. The filters are only borrowed, so they must outlive the group.
 */
#include "filters/GainMixGroup.h"

#include <cmath>

#include "core/WideForms.h"
#include "filters/GainMixLoops.h"

namespace Sonel
{
  // The mix must stay last in the list: run() takes bit count - 1 of `kept` as the mix's. The two
  // places left over are null, and count keeps them out of members().
  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, mix(mix), all{&gain, &volume1, &volume2, &mix}, count(4),
      wide(wide_forms())
  {
  }

  template<typename DataType>
  GainMixGroup<DataType>::GainMixGroup(ApplyGainFilter<DataType>& gain, VolumeFilter<DataType>& volume1,
                                       VolumeFilter<DataType>& volume2, MiddleSideFilter<DataType>& matrix,
                                       VolumeFilter<DataType>& scale, DryWetFilter<DataType>& mix)
    : gain(gain), volumes{&volume1, &volume2}, matrix(&matrix), scale(&scale), mix(mix),
      all{&gain, &volume1, &volume2, &matrix, &scale, &mix}, count(6), wide(wide_forms())
  {
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::connected() const
  {
    if(gain.get_nb_input_ports() != 4 || gain.get_nb_output_ports() != 2 || mix.get_nb_input_ports() != 4 ||
       mix.get_nb_output_ports() != 2)
      return false;
    // A volume filter may have one channel or two, so the scale's ports are checked before its
    // second output is used.
    if(matrix != nullptr && (scale->get_nb_input_ports() != 2 || scale->get_nb_output_ports() != 2))
      return false;
    // Channel 0 ends at the mix's input 0 and channel 1 at its input 2. The dry inputs, 1 and 3,
    // may come from anywhere and are not checked.
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      const VolumeFilter<DataType>& volume = *volumes[static_cast<size_t>(channel)];
      const std::pair<BaseFilter*, int32_t> from_gain{&gain, channel};
      const std::pair<BaseFilter*, int32_t> from_volume{volumes[static_cast<size_t>(channel)], 0};
      if(volume.get_nb_input_ports() != 1 || volume.get_nb_output_ports() != 1 || volume.get_connection(0) != from_gain)
        return false;
      if(matrix == nullptr)
      {
        if(mix.get_connection(2 * channel) != from_volume)
          return false;
        continue;
      }
      const std::pair<BaseFilter*, int32_t> from_matrix{matrix, channel};
      const std::pair<BaseFilter*, int32_t> from_scale{scale, channel};
      if(matrix->get_connection(channel) != from_volume || scale->get_connection(channel) != from_matrix ||
         mix.get_connection(2 * channel) != from_scale)
        return false;
    }
    return true;
  }

  namespace GainMixLoops
  {
    // Compiled here, the loop takes its vector width from this file's instruction set.
    template<typename DataType>
    void run_pairs(const MixArrays<DataType>& a, int64_t size)
    {
      run(a, size);
    }

    template void run_pairs<float>(const MixArrays<float>&, int64_t);
    template void run_pairs<double>(const MixArrays<double>&, int64_t);
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::compute_fused(int64_t size, uint32_t kept)
  {
    return run(size, kept, nullptr);
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::compute_fused_through(int64_t size, uint32_t kept, const Through& way_in)
  {
    return run(size, kept, &way_in);
  }

  template<typename DataType>
  bool GainMixGroup<DataType>::run(int64_t size, uint32_t kept, const Through* way_in)
  {
    const auto gained = gain.prepared_block();
    const auto mixing = mix.prepared_block();
    // The matrix's and the scale's outputs, null without them. Every field below takes a value from the
    // block: an aggregate with constant zeros among its fields is cleared whole first (a string store).
    DataType* const none[2] = {nullptr, nullptr};
    // Without the matrix both pointers lead to `none`, so indexing them below stays valid and
    // yields the null `left` by which the loops choose the plain layout.
    DataType* const* matrixed = matrix != nullptr ? matrix->prepared_block().outputs : none;
    DataType* const* scaled = matrix != nullptr ? scale->prepared_block().outputs : none;
    const double level1 = volumes[0]->get_volume(), level2 = volumes[1]->get_volume();
    const double scaling = matrix != nullptr ? scale->get_volume() : 1;
    constexpr double most = 0x1p64;
    // With inputs below 2^130, gain times audio stays below 2^260, the volume brings it below
    // 2^324 and the scale adds at most 2^64 more, far from the double limit near 2^1024. A NaN
    // level fails the comparison and so keeps the saturating steps.
    const bool exact = bounded && std::abs(level1) < most && std::abs(level2) < most && std::abs(scaling) < most;
    // The way in's steps run at this loop's limit: only where it is theirs too.
    if(way_in != nullptr && (matrix == nullptr || way_in->exact != exact))
      return false;
    // The values follow the order of MixArrays' fields. For `stored`, with four members the mix is
    // bit 3: kept 0b1000 stores only the mix and the gain's last samples, while 0b1001 stores
    // every member's outputs.
    const GainMixLoops::MixArrays<DataType> a{
        gained.inputs[0], gained.inputs[1], gained.inputs[2], gained.inputs[3], mixing.inputs[1], mixing.inputs[3],
        gained.outputs[0], gained.outputs[1], volumes[0]->prepared_block().outputs[0],
        volumes[1]->prepared_block().outputs[0], matrixed[0], matrixed[1], scaled[0], scaled[1], mixing.outputs[0],
        mixing.outputs[1], level1, level2, scaling, mix.get_dry(), 1 - mix.get_dry(), exact,
        // Every member before the mix reads only members.
        (kept & ~(uint32_t{1} << (count - 1))) != 0, way_in != nullptr ? way_in->left : nullptr,
        way_in != nullptr ? way_in->right : nullptr, way_in != nullptr ? way_in->gain : 0};
    if(wide)
      GainMixLoops::run_wide(a, size);
    else
      GainMixLoops::run_pairs(a, size);
    return true;
  }

  template class GainMixGroup<float>;
  template class GainMixGroup<double>;
}
