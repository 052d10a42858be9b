// Text at the host boundary: the SDK's UTF-16 strings from and to our UTF-8.
#pragma once

#include <string>

#include "pluginterfaces/vst/vsttypes.h"

namespace Strings
{
  /// Writes `utf8` as UTF-16 into `dest` of `capacity` units (terminator included), cut to fit.
  void to_utf16(const std::string& utf8, Steinberg::Vst::TChar* dest, int capacity);
  std::u16string to_utf16(const std::string& utf8);
  /// Reads a terminated UTF-16 string of at most `capacity` units.
  std::string to_utf8(const Steinberg::Vst::TChar* text, int capacity);
  /// Copies `text` into the char array `dest` of `capacity` bytes, terminated, cut to fit.
  void copy(const char* text, char* dest, int capacity);
}
