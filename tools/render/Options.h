// The renderer's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DravelinRender
{
  struct Options
  {
    std::string input;
    std::string output;
    std::string sidechain;
    std::optional<std::string> preset;
    std::vector<std::string> settings; // "NAME=VALUE" or "ID=VALUE", in command-line order
    std::string state_in;
    std::string state_out;
    std::string plot;
    /// Seconds; the end may be infinite (to the end). A plain aggregate: std::pair's passing differs
    /// between GCC releases on some ABIs (-Wpsabi).
    struct Seconds
    {
      double start;
      double end;
    };
    std::optional<Seconds> plot_range;
    std::string curve;
    std::string editor;
    std::string module;
    std::string type; // output container; empty: from the output's extension
    std::string encoding; // output sample encoding; empty: the input's where the container stores it
    int64_t block = 512;
    int precision = 64;
    bool list_params = false;
    bool list_presets = false;
    bool help = false;
    bool version = false;
    std::set<std::string> given; // the options on the command line, by long name

    /// Whether the run processes an input file (rather than only listing, saving a state or drawing a curve).
    bool renders() const { return !input.empty(); }
  };

  /// One command-line option: adding an option is adding one of these to the table in Options.cpp.
  struct OptionSpec
  {
    const char* name;       // "--plot"
    const char* short_name; // "-h", or nullptr
    const char* value;      // what it takes ("FILE.png"), or nullptr for a switch
    const char* help;       // lines of --help, separated by '\n'
    void (*apply)(Options& options, const std::string& value);
    bool repeatable = false; // else an option with a value may be given once
  };

  const std::vector<OptionSpec>& option_table();

  /// Parses argv; throws UsageError with a one-line reason.
  Options parse_options(int argc, const char* const* argv);

  /// The text of --help.
  std::string usage();
}
