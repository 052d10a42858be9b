#include "filters/MiddleSideGroup.h"

#include <algorithm>

namespace Sonel
{
  namespace
  {
    // Members of the three groups, one after another in `all`.
    constexpr uint32_t way_in_size = 3, detectors_size = 6;
  }

  MiddleSideGroup::MiddleSideGroup(MiddleSideScaleGroup<double>& way_in, DetectorPair<double>& detectors,
                                   GainMixGroup<double>& gain_stage)
    : way_in(way_in), detectors(detectors), gain_stage(gain_stage)
  {
    auto at = std::copy(way_in.members().begin(), way_in.members().end(), all.begin());
    at = std::copy(detectors.members().begin(), detectors.members().end(), at);
    std::copy(gain_stage.members().begin(), gain_stage.members().end(), at);
  }

  bool MiddleSideGroup::connected() const
  {
    if(gain_stage.members().size() != all.size() - way_in_size - detectors_size || !way_in.connected() ||
       !detectors.connected() || !gain_stage.connected())
      return false;
    BaseFilter* const scale = all[2];
    const BaseFilter& gain = *all[way_in_size + detectors_size];
    // Each power reads its channel of the scaled detection; the gain each smoother and its channel of the
    // scaled audio.
    for(int32_t channel = 0; channel < 2; ++channel)
    {
      const BaseFilter& power = *all[way_in_size + 3 * static_cast<uint32_t>(channel)];
      BaseFilter* const smoother = all[way_in_size + 3 * static_cast<uint32_t>(channel) + 2];
      if(power.get_connection(0) != std::pair<BaseFilter*, int32_t>{scale, 2 + channel} ||
         gain.get_connection(2 * channel) != std::pair<BaseFilter*, int32_t>{smoother, 0} ||
         gain.get_connection(2 * channel + 1) != std::pair<BaseFilter*, int32_t>{scale, channel})
        return false;
    }
    return true;
  }

  bool MiddleSideGroup::compute_fused(int64_t size, uint32_t kept)
  {
    // Each group's members read outside it: the scale by the detectors and the gain stage, the smoothers by
    // the gain stage. (The detectors of doubles always compute fused.)
    const uint32_t way_in_kept = (kept & 0b111) | 0b100;
    const uint32_t detectors_kept = ((kept >> way_in_size) & 0b111111) | 0b100100;
    const uint32_t gain_kept = kept >> (way_in_size + detectors_size);
    // The audio's middle and side, unless read outside the group, are the gain stage's to compute.
    if((kept & 0b101) == 0)
    {
      const auto& audio = static_cast<const TypedBaseFilter<double>&>(*all[0]);
      const GainMixGroup<double>::Through through{audio.get_input_array(0), audio.get_input_array(1),
                                                  static_cast<const VolumeFilter<double>&>(*all[2]).get_volume(),
                                                  way_in.exact()};
      way_in.compute_detection(size, way_in_kept);
      detectors.compute_fused(size, detectors_kept);
      if(gain_stage.compute_fused_through(size, gain_kept, through))
        return true;
      // Steps saturating differently: the audio's way in as its own loop after all.
      way_in.compute_fused(size, way_in_kept);
      gain_stage.compute_fused(size, gain_kept);
      return true;
    }
    way_in.compute_fused(size, way_in_kept);
    detectors.compute_fused(size, detectors_kept);
    gain_stage.compute_fused(size, gain_kept);
    return true;
  }
}
