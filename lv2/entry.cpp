// The bundle's entry points: Dravelin and its editor behind the LV2 layer.
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ui.h"
#include "plugin/Dravelin.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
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

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
  try
  {
    // The UI holds its values in the plug-in's values alone, without a graph.
    return index == 0 ? Lv2Ui::descriptor(&create_dravelin_values, &dravelin_identity) : nullptr;
  }
  catch(...)
  {
    return nullptr;
  }
}
