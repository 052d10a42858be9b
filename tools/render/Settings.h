// Turning the command line's presets and "NAME=VALUE" settings into parameter changes.
#pragma once

#include "tools/render/Plugin.h"

#include <string>
#include <vector>

namespace DravelinRender
{
  /// `text` without leading and trailing blanks.
  std::string trim(const std::string& text);

  /// The parameter the host lists under `name` (exact, else the only case-insensitive match) or
  /// whose ID `name` spells ("7"); throws RenderError listing the valid names.
  const ParameterInfo& find_parameter(const Plugin& plugin, const std::string& name);

  /// The normalized value of a plain `text` ("-24", "-24 dB", "on"); throws RenderError giving the range.
  double parse_value(const Plugin& plugin, const ParameterInfo& parameter, const std::string& text);

  /// The preset index of "N" or a preset name; throws RenderError listing the presets.
  int find_preset(const Plugin& plugin, const std::string& text);

  /// "NAME=VALUE" as a change; throws RenderError.
  ParameterChange parse_setting(const Plugin& plugin, const std::string& setting);

  /// The normalized value that selects factory preset `index` through the preset parameter.
  double preset_selection(int index, int count);
}
