#include "tools/render/Options.h"

#include "tools/render/Errors.h"

#include <charconv>

namespace DravelinRender
{
  namespace
  {
    int64_t parse_integer(const std::string& option, const std::string& text)
    {
      int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if(error != std::errc() || end != text.data() + text.size())
      {
        throw UsageError(option + " takes a whole number, not \"" + text + "\"");
      }
      return value;
    }
  }

  Options parse_options(int argc, const char* const* argv)
  {
    Options options;
    std::vector<std::string> positional;
    for(int i = 1; i < argc; ++i)
    {
      std::string argument = argv[i];
      if(argument.size() < 2 || argument.rfind("--", 0) != 0)
      {
        positional.push_back(argument);
        continue;
      }
      if(argument == "--")
      {
        for(++i; i < argc; ++i)
        {
          positional.emplace_back(argv[i]);
        }
        break;
      }

      // Both "--option VALUE" and "--option=VALUE".
      std::optional<std::string> attached;
      if(const size_t equals = argument.find('='); equals != std::string::npos)
      {
        attached = argument.substr(equals + 1);
        argument.resize(equals);
      }
      auto flag = [&] {
        if(attached)
        {
          throw UsageError(argument + " takes no value");
        }
        return true;
      };
      auto value = [&]() -> std::string {
        if(attached)
        {
          return *attached;
        }
        if(i + 1 >= argc)
        {
          throw UsageError(argument + " needs a value");
        }
        return argv[++i];
      };

      if(argument == "--sidechain")
        options.sidechain = value();
      else if(argument == "--preset")
        options.preset = value();
      else if(argument == "--set")
        options.settings.push_back(value());
      else if(argument == "--state")
        options.state_in = value();
      else if(argument == "--save-state")
        options.state_out = value();
      else if(argument == "--plot")
        options.plot = value();
      else if(argument == "--curve")
        options.curve = value();
      else if(argument == "--module")
        options.module = value();
      else if(argument == "--block")
        options.block = parse_integer(argument, value());
      else if(argument == "--precision")
        options.precision = static_cast<int>(parse_integer(argument, value()));
      else if(argument == "--list-params")
        options.list_params = flag();
      else if(argument == "--list-presets")
        options.list_presets = flag();
      else if(argument == "--help")
        options.help = flag();
      else
        throw UsageError("unknown option " + argument + " (see --help)");
    }

    if(options.help)
    {
      return options;
    }
    if(options.block < 1 || options.block > (1 << 20))
    {
      throw UsageError("--block takes a block size from 1 to 1048576 samples");
    }
    if(options.precision != 32 && options.precision != 64)
    {
      throw UsageError("--precision takes 32 or 64");
    }
    for(const std::string& setting : options.settings)
    {
      if(setting.find('=') == std::string::npos)
      {
        throw UsageError("--set takes \"NAME=VALUE\", not \"" + setting + "\"");
      }
    }

    const bool listing = options.list_params || options.list_presets;
    if(positional.size() == 2)
    {
      options.input = positional[0];
      options.output = positional[1];
    }
    else if(!positional.empty())
    {
      throw UsageError("expected IN.wav OUT.wav, got " + std::to_string(positional.size()) + " file name" +
                       (positional.size() == 1 ? "" : "s"));
    }
    else if(!listing && options.state_out.empty() && options.curve.empty())
    {
      throw UsageError("expected IN.wav OUT.wav (see --help)");
    }
    if(!options.renders() && !options.sidechain.empty())
    {
      throw UsageError("--sidechain needs IN.wav OUT.wav");
    }
    if(!options.renders() && !options.plot.empty())
    {
      throw UsageError("--plot needs IN.wav OUT.wav");
    }
    return options;
  }

  std::string usage()
  {
    return R"(Usage: dravelin-render IN.wav OUT.wav [options]
       dravelin-render --list-params | --list-presets
       dravelin-render [--preset P] [--set "NAME=VALUE"]... --save-state FILE | --curve FILE.png

Renders an audio file through the Dravelin VST 3 module in offline mode.

  --sidechain SC.wav     detection signal for input channels 2 and 3; turns "Sidechain" on
                         unless --set says otherwise
  --preset N|NAME        start from factory preset N (see --list-presets) or the one named NAME
  --set "NAME=VALUE"     set a parameter to a plain value in its own units, after --state and
                         --preset ("Threshold ch1=-24", "Link channels=on"); repeatable
  --state FILE           load a state saved with --save-state before anything else
  --save-state FILE      save the plug-in's state after the settings
  --plot FILE.png        draw the input and output envelopes and the applied gain
  --curve FILE.png       draw the static transfer curve of both sections
  --block N              samples per process call (default 512)
  --precision 32|64      sample size of the process calls (default 64)
  --module PATH          the Dravelin.vst3 bundle to load (default: $DRAVELIN_VST3, else the
                         bundle of the build tree, else ~/.vst3/Dravelin.vst3)
  --list-params          list the parameters: index, name, range, default, unit
  --list-presets         list the factory presets
  --help                 show this text

Output files keep the input's file format; nothing is written when anything fails.
)";
  }
}
