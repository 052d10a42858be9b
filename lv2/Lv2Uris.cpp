/*
 * Derives every URI from the plug-in's own, so a change of manufacturer URL or effect name changes
 * them all, and hosts then see a different plug-in.
 */
#include "lv2/Lv2Uris.h"

#include <cctype>

#include "framework/IPlugBase.h"

namespace
{
  /// Lower-case letters and digits, every other run of characters one hyphen.
  std::string slug(const std::string& text)
  {
    std::string result;
    bool gap = false;
    for(const char c : text)
    {
      // The cast matters: `isalnum` is undefined for negative `char` values.
      if(std::isalnum(static_cast<unsigned char>(c)) != 0)
      {
        // A hyphen is written only once another letter or digit follows, so none stands at either
        // end: " Big  EQ!" gives "big-eq".
        if(gap && !result.empty())
          result += '-';
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        gap = false;
      }
      else
        gap = true;
    }
    return result;
  }
}

std::string Lv2Uris::plugin(const IPlugIdentity& identity)
{
  return identity.manufacturer_url + "/plugins/" + slug(identity.effect_name);
}

std::string Lv2Uris::ui(const IPlugIdentity& identity)
{
  return plugin(identity) + "#ui";
}

std::string Lv2Uris::state(const IPlugIdentity& identity)
{
  return plugin(identity) + "#state";
}

std::string Lv2Uris::port_group(const IPlugIdentity& identity, const std::string& symbol)
{
  return plugin(identity) + "#group-" + symbol;
}

std::string Lv2Uris::preset(const IPlugIdentity& identity, const std::string& name)
{
  return plugin(identity) + "#" + slug(name);
}
