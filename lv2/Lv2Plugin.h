// The LV2 face of a host-neutral plug-in: its descriptor, instances and state.
#pragma once

#include <memory>

#include <lv2/core/lv2.h>

#include "framework/IPlugBase.h"

namespace Lv2Plugin
{
  using Create = std::unique_ptr<IPlugBase> (*)();
  using Identity = IPlugIdentity (*)();

  /// The descriptor of the plug-in `create` makes, its URI from `identity`; made on the first call.
  const LV2_Descriptor* descriptor(Create create, Identity identity);
}
