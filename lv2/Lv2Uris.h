// The URIs the LV2 layer gives a plug-in, all made from its identity: one under the vendor's address per
// plug-in, and the UI, the state and each factory preset beneath it.
#pragma once

#include <string>

struct IPlugIdentity;

namespace Lv2Uris
{
  /// <manufacturer URL>/plugins/<effect name in lower case>.
  std::string plugin(const IPlugIdentity& identity);
  std::string ui(const IPlugIdentity& identity);
  /// The one state property: the saved state's bytes.
  std::string state(const IPlugIdentity& identity);
  /// A group of audio ports ("in", "sidechain", "out").
  std::string port_group(const IPlugIdentity& identity, const std::string& symbol);
  /// A factory preset: its name in lower case, words joined by hyphens.
  std::string preset(const IPlugIdentity& identity, const std::string& name);
}
