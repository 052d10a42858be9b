// The features a host hands to the plug-in and its UI.
#pragma once

#include <cstring>

#include <lv2/core/lv2.h>

namespace Lv2Features
{
  /// The data of the feature `uri` among `features` (a null-terminated list, or null), or null.
  inline const void* find(const LV2_Feature* const* features, const char* uri)
  {
    for(; features != nullptr && *features != nullptr; ++features)
    {
      if(std::strcmp((*features)->URI, uri) == 0)
        return (*features)->data;
    }
    return nullptr;
  }
}
