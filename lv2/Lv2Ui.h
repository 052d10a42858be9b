// The LV2 UI of a host-neutral plug-in: the framework's editor in an X11 child of the host's window,
// serviced by the host's idle calls; edits go out through the host's write function, values come in
// through port_event.
#pragma once

#include <lv2/ui/ui.h>

#include "lv2/Lv2Plugin.h"

namespace Lv2Ui
{
  /// The UI descriptor of a plug-in, its URI from `identity`; made on the first call. Each UI holds the
  /// values it shows in one `create` makes: the plug-in's parameters and editor, which need not process.
  const LV2UI_Descriptor* descriptor(Lv2Plugin::Create create, Lv2Plugin::Identity identity);
}
