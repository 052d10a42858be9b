// What the VST 3 layer needs from the operating system; one platform_<os>.cpp implements it.
#pragma once

#include <mutex>
#include <string>

namespace Platform
{
  /// The module's handle as the loader gave it (null before the module is entered).
  void* module_handle();
  /// The folder that holds the module's file, with its trailing separator.
  const std::string& module_folder();
  /// Serialises the construction of plug-in instances across the process.
  std::mutex& instance_lock();
}
