/*
 * Turns the command line into an Options value and refuses combinations that make no sense before
 * any work starts. The option table drives both sides: parse_options looks arguments up in it and
 * runs the matching entry's function, and usage prints its help from the same entries. Values and
 * file names are gathered first and judged together by check afterwards, so most rules do not
 * depend on the order of the arguments. Faults leave as UsageError, the first one found ending the
 * parse.
 */
#include "tools/render/Options.h"

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"

#include <charconv>
#include <initializer_list>
#include <cmath>
#include <limits>

namespace DravelinRender
{
  namespace
  {
    // The whole text must be the number: "512k" stops at the k and is refused, as are an empty
    // text, a leading space or plus sign, and a value that does not fit 64 bits.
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

    /// "START:END" in seconds, either end left out ("12.5:14", "60:", ":30").
    Options::Seconds parse_range(const std::string& text)
    {
      // Built up front so that the missing colon and a bad part on either side give the same
      // message, quoting the whole range and not just the part.
      const UsageError malformed("--plot-range takes START:END in seconds (\"12.5:14\", \"60:\"), not \"" + text + "\"");
      // Splits at the first colon; in "1:2:3" the second part is "2:3", which fails below because
      // the number ends before its text does.
      const size_t colon = text.find(':');
      if(colon == std::string::npos)
        throw malformed;
      const auto seconds = [&malformed](const std::string& part, double absent) {
        if(part.empty())
          return absent;
        double value = 0.0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars also reads "inf" and "nan", so the finite test is needed; an open end is
        // written by leaving the part out.
        if(error != std::errc() || end != part.data() + part.size() || !std::isfinite(value) || value < 0.0)
          throw malformed;
        return value;
      };
      // "60:" becomes 60 to infinity, ":30" becomes 0 to 30, and ":" alone covers everything.
      const Options::Seconds range = {seconds(text.substr(0, colon), 0.0),
                                      seconds(text.substr(colon + 1), std::numeric_limits<double>::infinity())};
      // Equal ends are refused too, so "14:14" or ":0" cannot yield an empty range.
      if(!(range.start < range.end))
        throw UsageError("--plot-range ends at or before its start: \"" + text + "\"");
      return range;
    }

    std::string type_names()
    {
      std::string names;
      for(const OutputType& type : output_types())
      {
        names += (names.empty() ? "" : ", ") + std::string(type.name);
      }
      return names;
    }

    // Matches the whole argument against the long or short name, so abbreviations and joined forms
    // such as "-tTYPE" are unknown. The pointer returned stays valid because the table is static.
    const OptionSpec* find_option(const std::string& argument)
    {
      for(const OptionSpec& option : option_table())
      {
        if(argument == option.name || (option.short_name != nullptr && argument == option.short_name))
        {
          return &option;
        }
      }
      return nullptr;
    }

    // An empty path means there is no picture to draw, and passes.
    void check_picture_name(const char* option, const std::string& path)
    {
      if(!path.empty() && extension(path) != "png")
      {
        throw UsageError(std::string(option) + " writes PNG pictures; name the file *.png, not \"" + path + "\"");
      }
    }

    // Runs once all arguments are read. The order matters: later tests rely on the file name count
    // settled in the middle, and the first fault thrown is the one the user sees.
    void check(const Options& options, const std::vector<std::string>& positional)
    {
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
        // Tests the form alone; whether the name exists and the value fits is not decided here.
        if(setting.find('=') == std::string::npos)
        {
          throw UsageError("--set takes \"NAME=VALUE\" or \"ID=VALUE\", not \"" + setting + "\"");
        }
      }
      std::vector<std::string> paths = {options.sidechain, options.state_in, options.state_out, options.plot,
                                        options.curve, options.editor};
      paths.insert(paths.end(), positional.begin(), positional.end());
      for(const std::string& path : paths)
      {
        // A lone dash reaches this point because parse_options takes it for a file name; "./-"
        // differs from it and passes.
        if(path == "-")
        {
          throw UsageError("\"-\" (standard input or output) is not supported: name a file (./- for a file called -)");
        }
      }

      const bool listing = options.list_params || options.list_presets;
      // Past this test there are either no file names or exactly two, which makes reading
      // positional[1] below valid.
      if(positional.size() > 2 || positional.size() == 1)
      {
        throw UsageError("expected IN OUT, got " + std::to_string(positional.size()) + " file name" +
                         (positional.size() == 1 ? "" : "s") + " (see --help)");
      }
      if(listing && !positional.empty())
      {
        throw UsageError("--list-params and --list-presets render nothing; drop IN OUT");
      }
      // Without files, a run needs another product: a listing, a saved state, a curve or an editor
      // picture.
      if(!listing && positional.empty() && options.state_out.empty() && options.curve.empty() && options.editor.empty())
      {
        throw UsageError("expected IN OUT (see --help)");
      }
      // Options a run would ignore are refused, so that none is taken for done.
      const auto refuse = [&options](std::initializer_list<const char*> names, const std::string& why) {
        for(const char* name : names)
        {
          // Looks at what was given, not at the values, so "--block 512" is refused even though it
          // equals the default. The set holds long names, so "-t" is found as "--type".
          if(options.given.count(name) != 0)
          {
            throw UsageError(std::string(name) + why);
          }
        }
      };
      const std::string listing_name = options.list_params ? "--list-params" : "--list-presets";
      if(listing)
      {
        // --state, --preset and --set are missing from this list because they change the current
        // values that --list-params shows.
        refuse({"--sidechain", "--save-state", "--plot", "--plot-range", "--curve", "--editor", "--type", "--encoding",
                "--block", "--precision"},
               " does nothing with " + listing_name + "; run it on its own");
      }
      // With both listings requested these options still affect the parameter list, so they are
      // allowed.
      if(options.list_presets && !options.list_params)
      {
        refuse({"--state", "--preset", "--set"}, " does not change the factory presets --list-presets lists");
      }
      // This concerns runs that just save a state or draw a curve or the editor: "--curve c.png
      // --block 64" fails with "--block needs IN OUT". Listings were refused the same options
      // above.
      if(positional.empty())
      {
        refuse({"--sidechain", "--plot", "--plot-range", "--type", "--encoding", "--block", "--precision"}, " needs IN OUT");
      }
      if(!options.type.empty() && !find_output_type(options.type))
      {
        throw UsageError("unknown --type \"" + options.type + "\"; the types are " + type_names());
      }
      // The extension is consulted only when --type is absent, so with --type OUT may have any
      // extension or none.
      if(!positional.empty() && options.type.empty() && !find_output_type(extension(positional[1])))
      {
        const std::string given = extension(positional[1]);
        throw UsageError("cannot tell the output type from " +
                         (given.empty() ? "\"" + positional[1] + "\", which has no extension"
                                        : "the extension \"." + given + "\"") +
                         "; the types are " + type_names() + " (or give --type)");
      }
      // The encodings are spelled out here and in the --encoding help, unlike the types, which
      // come from output_types(); a new encoding needs both texts changed.
      if(!options.encoding.empty() && !find_encoding(options.encoding))
      {
        throw UsageError("unknown --encoding \"" + options.encoding + "\"; the encodings are pcm16, pcm24, pcm32, float, double");
      }
      if(options.given.count("--plot-range") != 0 && options.plot.empty())
      {
        throw UsageError("--plot-range needs --plot");
      }
      check_picture_name("--plot", options.plot);
      check_picture_name("--curve", options.curve);
      check_picture_name("--editor", options.editor);
    }
  }

  // Each row holds the long name, short name, value placeholder, help text and the function that
  // stores the value, with a final true for a repeatable option. A null placeholder marks a
  // switch. Row order is the order in the help, and a line break in a help text starts a new
  // aligned line there. A new row is enough for parsing and help, but the rules in check name
  // options by hand.
  const std::vector<OptionSpec>& option_table()
  {
    static const std::vector<OptionSpec> table = {
        {"--sidechain", nullptr, "SC",
         "detection signal for input channels 3 and 4; turns \"Sidechain\" on\nunless --set says otherwise",
         [](Options& o, const std::string& v) { o.sidechain = v; }},
        {"--preset", nullptr, "N|NAME", "start from factory preset N (see --list-presets) or the one named NAME",
         [](Options& o, const std::string& v) { o.preset = v; }},
        {"--set", nullptr, "NAME=VALUE",
         "set a parameter, by name or ID (--list-params), to a plain value in its\nown unit, after --state and "
         "--preset (\"Threshold ch1=-24\", \"1=on\"); repeatable",
         [](Options& o, const std::string& v) { o.settings.push_back(v); }, true},
        {"--state", nullptr, "FILE", "load a state saved with --save-state before anything else",
         [](Options& o, const std::string& v) { o.state_in = v; }},
        {"--save-state", nullptr, "FILE", "save the plug-in's state after the settings",
         [](Options& o, const std::string& v) { o.state_out = v; }},
        {"--type", "-t", "TYPE", "output type, instead of the one OUT's extension names",
         [](Options& o, const std::string& v) { o.type = v; }},
        {"--encoding", "-e", "ENC", "output sample encoding: pcm16, pcm24, pcm32, float or double",
         [](Options& o, const std::string& v) { o.encoding = v; }},
        {"--plot", nullptr, "FILE.png", "draw the input and output envelopes and the applied gain per channel",
         [](Options& o, const std::string& v) { o.plot = v; }},
        {"--plot-range", nullptr, "START:END",
         "seconds of the input the plot shows (\"12.5:14\", \"60:\"; default: all)",
         [](Options& o, const std::string& v) { o.plot_range = parse_range(v); }},
        {"--curve", nullptr, "FILE.png", "draw the static transfer curve of both sections",
         [](Options& o, const std::string& v) { o.curve = v; }},
        {"--editor", nullptr, "FILE.png", "draw the plug-in's editor as it shows the final values",
         [](Options& o, const std::string& v) { o.editor = v; }},
        {"--block", nullptr, "N", "samples per process call (default 512)",
         [](Options& o, const std::string& v) { o.block = parse_integer("--block", v); }},
        {"--precision", nullptr, "32|64", "sample size of the process calls (default 64)",
         [](Options& o, const std::string& v) { o.precision = static_cast<int>(parse_integer("--precision", v)); }},
        {"--module", nullptr, "PATH",
         "the Dravelin.vst3 bundle to load (default: $DRAVELIN_VST3, else the\nbundle of the build tree, else "
         "~/.vst3/Dravelin.vst3)",
         [](Options& o, const std::string& v) { o.module = v; }},
        {"--list-params", nullptr, nullptr,
         "list the parameters after --state, --preset and --set: ID, name, range,\nregistered default, current "
         "value, unit",
         [](Options& o, const std::string&) { o.list_params = true; }},
        {"--list-presets", nullptr, nullptr, "list the factory presets",
         [](Options& o, const std::string&) { o.list_presets = true; }},
        {"--help", "-h", nullptr, "show this text", [](Options& o, const std::string&) { o.help = true; }},
        {"--version", nullptr, nullptr, "show the version", [](Options& o, const std::string&) { o.version = true; }},
    };
    return table;
  }

  Options parse_options(int argc, const char* const* argv)
  {
    Options options;
    std::vector<std::string> positional;
    for(int i = 1; i < argc; ++i)
    {
      std::string argument = argv[i];
      // Everything after "--" is a file name, even if it starts with a dash. The inner loop uses
      // up the remaining arguments.
      if(argument == "--")
      {
        for(++i; i < argc; ++i)
        {
          positional.emplace_back(argv[i]);
        }
        break;
      }
      // An empty argument and a single "-" count as file names here; check then refuses the dash
      // with its own message.
      if(argument.size() < 2 || argument[0] != '-')
      {
        positional.push_back(argument);
        continue;
      }

      // "--option VALUE", "--option=VALUE" and "-o VALUE".
      std::optional<std::string> attached;
      // Splits at the first equals sign, so "--set=Threshold ch1=-24" yields the option "--set"
      // and the value "Threshold ch1=-24". Short options are not split: "-t=TYPE" is looked up
      // whole and is unknown.
      if(const size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos)
      {
        // The value must be copied out before the resize below cuts it off.
        attached = argument.substr(equals + 1);
        argument.resize(equals);
      }
      const OptionSpec* option = find_option(argument);
      if(option == nullptr)
      {
        throw UsageError("unknown option " + argument + " (see --help)");
      }
      // Because the long name is recorded, "-t" followed by "--type" counts as a repetition.
      // Switches may be repeated, as a second one changes nothing.
      if(option->value != nullptr && !option->repeatable && options.given.count(option->name) != 0)
      {
        throw UsageError(std::string(option->name) + " is given twice; it takes one value");
      }
      options.given.insert(option->name);
      std::string value;
      if(option->value == nullptr)
      {
        if(attached)
        {
          throw UsageError(argument + " takes no value");
        }
      }
      else if(attached)
      {
        // An attached value may be empty: "--plot=" stores an empty text and does not reach for
        // the next argument.
        value = *attached;
      }
      else if(i + 1 < argc)
      {
        // The next argument is taken whatever it looks like, so a value may begin with a dash.
        // Advancing i keeps the loop from reading it again as an option.
        value = argv[++i];
      }
      else
      {
        throw UsageError(argument + " needs a value");
      }
      // Can throw as well: --block, --precision and --plot-range parse their text here, before
      // check sees the limits.
      option->apply(options, value);
    }

    // Returns before check so that "--help" alone is not refused for lacking IN OUT. Unknown
    // options and malformed numbers anywhere on the line have already thrown by now.
    if(options.help || options.version)
    {
      return options;
    }
    check(options, positional);
    // With no file names, input and output keep their initial values.
    if(positional.size() == 2)
    {
      options.input = positional[0];
      options.output = positional[1];
    }
    return options;
  }

  std::string usage()
  {
    // These synopsis lines are written by hand and must follow the rules in check; the option list
    // after them is built from the table.
    std::string text = R"(Usage: dravelin-render IN OUT [options]
       dravelin-render [--state FILE] [--preset P] [--set NAME=VALUE]... --list-params
       dravelin-render --list-presets
       dravelin-render [--state FILE] [--preset P] [--set NAME=VALUE]... --save-state FILE | --curve FILE.png | --editor FILE.png

Renders an audio file through the Dravelin VST 3 module in offline mode.

)";
    // Width reserved for the option names; help texts start after it.
    constexpr size_t column = 25;
    for(const OptionSpec& option : option_table())
    {
      std::string head = "  ";
      if(option.short_name != nullptr)
      {
        head.append(option.short_name).append(", ");
      }
      head.append(option.name);
      if(option.value != nullptr)
      {
        head.append(" ").append(option.value);
      }
      std::string help = option.help;
      // Goes through the help line by line. The "<=" lets an option with an empty help text still
      // print its name.
      for(size_t start = 0, line = 0; start <= help.size(); ++line)
      {
        // On the last line find returns npos, which min turns into the text's length; start then
        // becomes one more than that and ends the loop.
        const size_t end = std::min(help.find('\n', start), help.size());
        const std::string left = line == 0 ? head : "";
        // Pads to the column: "  --plot FILE.png" has 17 characters and gets 8 spaces. A head of
        // 25 or more gets one space, which also keeps the subtraction from wrapping below zero.
        // Continuation lines have an empty head and get all 25.
        text += left + std::string(left.size() < column ? column - left.size() : 1, ' ') +
                help.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    text += R"(
OUT's type comes from its extension: )" + type_names() + R"(.
It keeps the input's sample encoding where the type stores it; a mono input gives a mono
output (the mean of the plug-in's two outputs), every other input a stereo one.
Nothing is written when anything fails or the run is interrupted.
Exit status: 0 done, 1 error, 2 bad command line, 130 interrupted (143 on SIGTERM).
)";
    return text;
  }
}
