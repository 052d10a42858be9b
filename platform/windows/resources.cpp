// The editor's bitmaps on Windows: PNG resources of the module, by id.
#include <windows.h>

#include "framework/IGraphicsPlatform.h"

std::span<const uint8_t> IGraphicsPlatform::find_resource(void* module_handle, int id, const char*)
{
  const auto module = static_cast<HMODULE>(module_handle);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
  if(found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if(bytes == nullptr)
    return {};
  return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(module, found))};
}
