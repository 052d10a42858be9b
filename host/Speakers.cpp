/*
 * Maps a channel count from one to six to one VST 3 speaker arrangement; other counts yield 0.
 */
#include "host/Speakers.h"

#include "pluginterfaces/vst/vstspeaker.h"

Steinberg::Vst::SpeakerArrangement Speakers::arrangement_for_channels(int channels)
{
  using namespace Steinberg::Vst::SpeakerArr;
  switch(channels)
  {
    case 1: return kMono;
    case 2: return kStereo;
    case 3: return k30Music;
    case 4: return kAmbi1stOrderACN;
    case 5: return k50;
    case 6: return k51;
    default: return 0;
  }
}
