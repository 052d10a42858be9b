// The bundle's entry point: Dravelin behind the LV2 layer.
#include "lv2/Lv2Plugin.h"
#include "plugin/Dravelin.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
  try
  {
    return index == 0 ? Lv2Plugin::descriptor(&create_dravelin, &dravelin_identity) : nullptr;
  }
  catch(...)
  {
    return nullptr;
  }
}
