// Failures the renderer reports to its user as one line each.
#pragma once

#include <stdexcept>
#include <string>

namespace DravelinRender
{
  /// A fault in the input (files, arguments, settings): exit status 1, nothing written.
  class RenderError : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  /// A malformed command line: exit status 2.
  class UsageError : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };
}
