// Linux entry points of the module: hosts call ModuleEntry after dlopen and ModuleExit before dlclose.
#include <dlfcn.h>

#include <atomic>

#include "host/Platform.h"
#include "pluginterfaces/base/fplatform.h"

namespace
{
  void* handle = nullptr;
  std::string folder;
  std::atomic<int> entry_count{0};

  std::string folder_of_this_module() noexcept
  try
  {
    Dl_info info{};
    if(dladdr(reinterpret_cast<void*>(&folder_of_this_module), &info) == 0 || info.dli_fname == nullptr)
      return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  catch(...)  // out of memory: no folder rather than an exception in the host's loader
  {
    return {};
  }
}

void* Platform::module_handle()
{
  return handle;
}

const std::string& Platform::module_folder()
{
  return folder;
}

std::mutex& Platform::instance_lock()
{
  static std::mutex lock;
  return lock;
}

extern "C"
{
  SMTG_EXPORT_SYMBOL bool ModuleEntry(void* shared_library_handle)
  {
    if(entry_count.fetch_add(1) == 0)
    {
      handle = shared_library_handle;
      folder = folder_of_this_module();
    }
    return true;
  }

  SMTG_EXPORT_SYMBOL bool ModuleExit()
  {
    const int previous = entry_count.fetch_sub(1);
    if(previous <= 0)
    {
      // Unbalanced exit: stay at zero, refuse.
      entry_count.store(0);
      return false;
    }
    if(previous == 1)
      handle = nullptr;
    return true;
  }

  // The Windows-style pair, kept for hosts that call them.
  SMTG_EXPORT_SYMBOL bool InitDll()
  {
    if(folder.empty())
      folder = folder_of_this_module();
    return true;
  }

  SMTG_EXPORT_SYMBOL bool ExitDll()
  {
    return true;
  }
}
