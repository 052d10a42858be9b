// Windows entry points of the module: the loader calls DllMain, hosts call InitDll after LoadLibrary and
// ExitDll before FreeLibrary. The exports are named, undecorated, in exports.def.
#include <windows.h>

#include "host/Platform.h"

namespace
{
  /// The folder of the module's file in UTF-8, up to and including the last backslash.
  std::string folder_of(HMODULE module) noexcept
  try
  {
    std::wstring path(MAX_PATH, L'\0');
    for(;;)
    {
      const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
      if(length == 0)
        return {};
      if(length < path.size())
      {
        path.resize(length);
        break;
      }
      path.resize(path.size() * 2);  // truncated: long path names reach 32767 characters
    }
    const auto slash = path.rfind(L'\\');
    if(slash == std::wstring::npos)
      return {};
    path.resize(slash + 1);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    return utf8;
  }
  catch(...)  // out of memory: no folder rather than an exception in the loader
  {
    return {};
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
  if(reason == DLL_PROCESS_ATTACH)
  {
    Platform::set_module_handle(instance);
    Platform::set_module_folder(folder_of(instance));
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C"
{
  bool InitDll()
  {
    return true;
  }

  bool ExitDll()
  {
    return true;
  }
}
