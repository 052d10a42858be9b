// What every platform's entry code stores about the module; <os>/entry.cpp fills it in.
#include "host/Platform.h"

#include <utility>

namespace
{
  void* handle = nullptr;
  std::string folder;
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

void Platform::set_module_handle(void* new_handle)
{
  handle = new_handle;
}

void Platform::set_module_folder(std::string new_folder)
{
  folder = std::move(new_folder);
}
