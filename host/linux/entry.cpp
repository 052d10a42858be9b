// Linux entry points of the module: hosts call ModuleEntry after dlopen and ModuleExit before dlclose.
#include <dlfcn.h>

#include <atomic>

#include "host/Platform.h"
#include "pluginterfaces/base/fplatform.h"

namespace
{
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

extern "C"
{
  SMTG_EXPORT_SYMBOL bool ModuleEntry(void* shared_library_handle)
  {
    if(entry_count.fetch_add(1) == 0)
    {
      Platform::set_module_handle(shared_library_handle);
      Platform::set_module_folder(folder_of_this_module());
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
      Platform::set_module_handle(nullptr);
    return true;
  }

  // The Windows-style pair, kept for hosts that call them.
  SMTG_EXPORT_SYMBOL bool InitDll()
  {
    if(Platform::module_folder().empty())
      Platform::set_module_folder(folder_of_this_module());
    return true;
  }

  SMTG_EXPORT_SYMBOL bool ExitDll()
  {
    return true;
  }
}
