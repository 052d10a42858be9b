// What the VST 3 layer needs from the operating system; one <os>/entry.cpp implements it.
#pragma once

#include <mutex>
#include <string>

#include "pluginterfaces/base/fplatform.h"

// The module's entry points. On Windows the .def file exports them, named and undecorated, and nothing else.
#if defined(_WIN32)
#define DRAVELIN_EXPORT
#else
#define DRAVELIN_EXPORT SMTG_EXPORT_SYMBOL
#endif

namespace Platform
{
  /// The module's handle as the loader gave it (null before the module is entered).
  void* module_handle();
  /// The folder that holds the module's file, with its trailing separator.
  const std::string& module_folder();
  /// Serialises the construction of plug-in instances across the process.
  std::mutex& instance_lock();

  /// Called by the platform's entry code when the loader hands the module over (or takes it back: null).
  void set_module_handle(void* handle);
  void set_module_folder(std::string folder);
}
