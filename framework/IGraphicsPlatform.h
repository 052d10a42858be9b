// What the editor layer needs from the platform; one implementation per platform, outside framework/.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "framework/ITextRasterizer.h"

namespace IGraphicsPlatform
{
  /// The bytes of resource `id` (file `name`) in the module `module_handle`; empty when the module has
  /// none. The bytes live as long as the module.
  std::span<const uint8_t> find_resource(void* module_handle, int id, const char* name);
  /// The platform's text rasterizer, or null when it has no fonts.
  std::unique_ptr<ITextRasterizer> create_text_rasterizer();
}
