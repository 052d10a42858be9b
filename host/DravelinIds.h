// What the VST 3 layer adds to the plug-in's identity (plugin/Dravelin.cpp): the SDK's class settings, the
// class ID's fixed head, and the IDs of the host parameters it declares besides the plug-in's own.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/IPlugBase.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace DravelinIds
{
  /// Bytes 0-7 of the class ID in memory order; bytes 8-11 are the manufacturer code, 12-15 the plug-in's
  /// code, each first character first. (On Windows, read as the SDK's inline identifier, the whole ID is
  /// 0xF2AEE70D, 0x00DE4F4E, 0x56656C6D, 0x69647279.)
  inline constexpr uint8_t class_id_head[8] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F};

  /// The class ID of the plug-in with `identity`: the fixed head, then the manufacturer's and the
  /// plug-in's four characters.
  inline void class_id(const IPlugIdentity& identity, Steinberg::TUID id)
  {
    std::memcpy(id, class_id_head, 8);
    for(int byte = 0; byte < 4; ++byte)
    {
      id[8 + byte] = static_cast<char>(static_cast<uint32_t>(identity.manufacturer_id) >> (24 - 8 * byte));
      id[12 + byte] = static_cast<char>(static_cast<uint32_t>(identity.unique_id) >> (24 - 8 * byte));
    }
  }

  inline constexpr const char* category = "Audio Module Class";
  inline constexpr const char* class_vendor = "";  // hosts fall back to the factory's vendor
  inline constexpr const char* sdk_version = "VST 3.6.0";
  inline constexpr int32_t class_flags = 2;  // kSimpleModeSupported

  /// The two host parameters the VST 3 layer adds to the plug-in's own (IDs 0 to n - 1).
  inline constexpr Steinberg::Vst::ParamID preset_param_id = 0x70727374;  // "prst"
  inline constexpr Steinberg::Vst::ParamID bypass_param_id = 0x62706173;  // "bpas"
  /// The factory presets' program list (the same four characters as the preset parameter).
  inline constexpr Steinberg::Vst::ProgramListID preset_list_id = 0x70727374;
}
