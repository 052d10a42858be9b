// The module's factory export: Dravelin behind the VST 3 layer.
#include "host/Platform.h"
#include "host/Vst3Factory.h"
#include "plugin/Dravelin.h"

extern "C" DRAVELIN_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
  try
  {
    return Vst3Factory::get(&create_dravelin, &dravelin_identity);
  }
  catch(...)
  {
    return nullptr;
  }
}
