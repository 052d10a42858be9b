// The module's factory export: Dravelin behind the VST 3 layer.
#include "host/Vst3Factory.h"
#include "plugin/Dravelin.h"
#include "pluginterfaces/base/fplatform.h"

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
  try
  {
    return Vst3Factory::get(&create_dravelin);
  }
  catch(...)
  {
    return nullptr;
  }
}
