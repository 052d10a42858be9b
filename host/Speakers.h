// Speaker arrangements by channel count, the same for the module's buses and for the hosts that load it.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Speakers
{
  /// The arrangement plug-ins declare for `channels` (1: mono, 2: stereo, 4: first-order ambisonics, ...);
  /// 0 for counts without one.
  Steinberg::Vst::SpeakerArrangement arrangement_for_channels(int channels);
}
