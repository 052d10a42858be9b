// The editor-view interface identifiers, which Debian's SDK copy defines nowhere (JUCE defines them itself).
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg
{
  DEF_CLASS_IID(IPlugView)
  DEF_CLASS_IID(IPlugFrame)
  DEF_CLASS_IID(IPlugViewContentScaleSupport)
#if SMTG_OS_LINUX
  DEF_CLASS_IID(Linux::IEventHandler)
  DEF_CLASS_IID(Linux::ITimerHandler)
  DEF_CLASS_IID(Linux::IRunLoop)
#endif
}
