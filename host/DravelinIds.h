// What the module declares to a VST 3 host about Dravelin: factory and class information.
#pragma once

#include <cstdint>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace DravelinIds
{
  /// The class ID, byte by byte in memory order on every platform: bytes 8-11 are "Velm", 12-15 "idry".
  /// (On Windows this is the inline identifier 0xF2AEE70D, 0x00DE4F4E, 0x56656C6D, 0x69647279; elsewhere
  /// the SDK lays inline identifiers out differently, so the bytes are given as they are.)
  inline constexpr Steinberg::TUID class_id = {0x0D, static_cast<char>(0xE7), static_cast<char>(0xAE),
                                               static_cast<char>(0xF2), static_cast<char>(0xDE), 0x00, 0x4E,
                                               0x4F, 0x56, 0x65, 0x6C, 0x6D, 0x69, 0x64, 0x72, 0x79};

  inline constexpr const char* vendor = "Velmonde";
  inline constexpr const char* vendor_url = "https://www.velmonde.com";
  inline constexpr const char* vendor_email = "support@velmonde.com";
  inline constexpr const char* class_name = "Dravelin";
  inline constexpr const char* category = "Audio Module Class";
  inline constexpr const char* sub_categories = "Fx|Dynamics";
  inline constexpr const char* class_vendor = "";  // hosts fall back to the factory's vendor
  inline constexpr const char* version = "2.0.0";
  inline constexpr const char* sdk_version = "VST 3.6.0";
  inline constexpr int32_t class_flags = 2;  // kSimpleModeSupported

  /// The two host parameters the VST 3 layer adds to the plug-in's own (IDs 0 to n - 1).
  inline constexpr Steinberg::Vst::ParamID preset_param_id = 0x70727374;  // "prst"
  inline constexpr Steinberg::Vst::ParamID bypass_param_id = 0x62706173;  // "bpas"
  /// The factory presets' program list (the same four characters as the preset parameter).
  inline constexpr Steinberg::Vst::ProgramListID preset_list_id = 0x70727374;
}
