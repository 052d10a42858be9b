// The bundle's description, written from the plug-in itself: its identity, channels, parameters and
// factory presets, so that nothing in the TTL is restated by hand.
#pragma once

#include <string>
#include <vector>

class IPlugBase;

namespace Lv2Ttl
{
  struct Bundle
  {
    std::string manifest;  // manifest.ttl
    std::string plugin;    // the plug-in's own file
    std::string presets;   // presets.ttl
  };

  struct Preset
  {
    std::string name;
    std::vector<double> values;  // by parameter index
  };

  /// The three files of the bundle whose shared object is `binary` and whose plug-in file is
  /// `plugin_file`: `plug`'s identity, channels and parameters, `symbols` naming each parameter's port,
  /// and its factory `presets`.
  Bundle describe(const IPlugBase& plug, const std::vector<std::string>& symbols, const std::vector<Preset>& presets,
                  const std::string& binary, const std::string& plugin_file);

  /// A number as Turtle reads it back exactly: the shortest decimal, always with a point or exponent.
  std::string number(double value);
}
