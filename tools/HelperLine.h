// The command line of the helper programs: -h/--help and --version answered, unknown options and
// wrong file names refused with status 2, as dravelin-render does.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace DravelinTools
{
  struct HelperProgram
  {
    const char* name;        // "dravelin-generate"
    const char* synopsis;    // "MAIN.wav SIDECHAIN.wav"
    const char* description; // what --help prints after the usage line
  };

  /// The file arguments and the options given with their values.
  struct HelperLine
  {
    std::vector<std::string> files;
    std::map<std::string, std::string> options;
  };

  [[noreturn]] inline void refuse(const HelperProgram& program, const std::string& reason)
  {
    std::fprintf(stderr, "%s: error: %s (see --help)\n", program.name, reason.c_str());
    std::exit(2);
  }

  /// Reads argv; `value_options` are the options that take a value ("--preview FILE"). Exits with 0
  /// after --help or --version, with 2 on an unknown option or one without its value.
  inline HelperLine parse_helper_line(int argc, char** argv, const HelperProgram& program,
                                      std::initializer_list<const char*> value_options = {})
  {
    HelperLine line;
    bool options_end = false;
    for(int i = 1; i < argc; ++i)
    {
      const std::string word = argv[i];
      if(options_end || word.size() < 2 || word[0] != '-')
      {
        line.files.push_back(word);
      }
      else if(word == "--")
      {
        options_end = true;
      }
      else if(word == "-h" || word == "--help")
      {
        std::printf("Usage: %s%s%s\n%s", program.name, *program.synopsis != 0 ? " " : "", program.synopsis,
                    program.description);
        std::exit(0);
      }
      else if(word == "--version")
      {
        std::printf("%s %s\n", program.name, DRAVELIN_VERSION);
        std::exit(0);
      }
      else if(std::find(value_options.begin(), value_options.end(), word) != value_options.end())
      {
        if(i + 1 >= argc)
          refuse(program, word + " needs a value");
        if(line.options.count(word) != 0)
          refuse(program, word + " is given twice");
        line.options[word] = argv[++i];
      }
      else
      {
        refuse(program, "unknown option " + word);
      }
    }
    return line;
  }

  /// Exits with 2 unless there are `count` file arguments.
  inline void expect_files(const HelperProgram& program, const HelperLine& line, size_t count)
  {
    const std::string got = std::to_string(line.files.size()) + " argument" + (line.files.size() == 1 ? "" : "s");
    if(line.files.size() != count)
    {
      refuse(program, count == 0 ? "takes no arguments, got " + got : std::string("expected ") + program.synopsis + ", got " + got);
    }
  }

  /// Exits with 2 unless `path` ends in `.extension` (any case): `what` says what is written there.
  inline void expect_extension(const HelperProgram& program, const std::string& path, const std::string& extension,
                               const std::string& what)
  {
    std::string given = std::filesystem::path(path).extension().string();
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if(given != "." + extension)
    {
      refuse(program, "writes " + what + "; name the file *." + extension + ", not \"" + path + "\"");
    }
  }
}
