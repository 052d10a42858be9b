// The editor view.
#include "host/IPlugVST3.h"

using namespace Steinberg;

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString)
{
  return nullptr;
}
