// What every host-call file of the VST 3 layer shares.
#pragma once

#include <string>

#include "host/ScopedHostFloatEnvironment.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace HostCall
{
  /// Runs a host call; an exception becomes `on_error` instead of crossing into the host, and the host
  /// thread's floating-point environment is as the host left it, whichever way the call ends.
  template<class Result, class Body>
  Result guarded(Result on_error, Body&& body) noexcept
  {
    const ScopedHostFloatEnvironment host_environment;
    try
    {
      return body();
    }
    catch(...)
    {
      return on_error;
    }
  }

  inline const Steinberg::Vst::TChar* tchars(const std::u16string& text)
  {
    return reinterpret_cast<const Steinberg::Vst::TChar*>(text.c_str());
  }
}
