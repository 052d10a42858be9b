// IUnitInfo: one root unit holding the factory presets' program list.
#include "host/IPlugVST3.h"

#include "host/DravelinIds.h"
#include "host/HostCall.h"
#include "host/Strings.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using HostCall::guarded;

// ---- IUnitInfo ----

int32 PLUGIN_API IPlugVST3::getUnitCount()
{
  return 1;
}

// Index 0 is the one valid index, matching the count of 1 from getUnitCount. The programListId
// written here leads a host on to the list that getProgramListInfo describes.
tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 index, UnitInfo& info)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(index != 0)
      return kResultFalse;
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    // The 128 here and in the other conversions is the capacity of a String128 in UTF-16 units.
    Strings::to_utf16("Root Unit", info.name, 128);
    // The same preset test decides getProgramListCount and getProgramListInfo, so all three must
    // change together. With no presets the unit names no list, the count is 0 and index 0 is
    // refused.
    info.programListId = plug->n_presets() > 0 ? DravelinIds::preset_list_id : kNoProgramListId;
    return kResultOk;
  });
}

int32 PLUGIN_API IPlugVST3::getProgramListCount()
{
  return plug->n_presets() > 0 ? 1 : 0;
}

tresult PLUGIN_API IPlugVST3::getProgramListInfo(int32 index, ProgramListInfo& info)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(index != 0 || plug->n_presets() <= 0)
      return kResultFalse;
    info.id = DravelinIds::preset_list_id;
    Strings::to_utf16("Factory Presets", info.name, 128);
    info.programCount = plug->n_presets();
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getProgramName(ProgramListID list, int32 index, String128 name)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // Accepts just the id that getUnitInfo and getProgramListInfo hand out, and refuses a null
    // buffer before the conversion would write to it.
    if(list != DravelinIds::preset_list_id || name == nullptr)
      return kResultFalse;
    Strings::to_utf16(plug->get_preset_name(index), name, 128);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getProgramInfo(ProgramListID, int32, Steinberg::Vst::CString, String128)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::hasProgramPitchNames(ProgramListID, int32)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128)
{
  return kNotImplemented;
}

UnitID PLUGIN_API IPlugVST3::getSelectedUnit()
{
  // The root is the sole unit, so the selection is constant and selectUnit has nothing to change.
  return kRootUnitId;
}

tresult PLUGIN_API IPlugVST3::selectUnit(UnitID)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::setUnitProgramData(int32, int32, IBStream*)
{
  return kNotImplemented;
}
