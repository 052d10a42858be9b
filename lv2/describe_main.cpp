// Writes Dravelin.lv2's TTL files from the plug-in and its tables:
//   dravelin_lv2_describe BUNDLE_FOLDER BINARY
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lv2/Lv2Ttl.h"
#include "plugin/Dravelin.h"
#include "plugin/DravelinParams.h"

namespace
{
  void write(const std::string& path, const std::string& text)
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
    // One check covers both a file that could not be opened and a write that failed.
    if(!file)
      throw std::runtime_error("cannot write " + path);
  }
}

int main(int argc, char** argv)
try
{
  if(argc != 3)
  {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER BINARY\n", argv[0]);
    return 2;
  }
  // Symbols and preset values are matched to parameters by position alone, so the table must keep
  // the order of the plug-in's parameter indices.
  std::vector<std::string> symbols;
  for(const DravelinParams::Param& param : DravelinParams::params)
    symbols.emplace_back(param.symbol.c_str());
  std::vector<Lv2Ttl::Preset> presets;
  for(const DravelinParams::Preset& preset : DravelinParams::presets)
  {
    const auto values = DravelinParams::preset_values(preset);
    presets.push_back({preset.name, {values.begin(), values.end()}});
  }
  const std::unique_ptr<IPlugBase> plug = create_dravelin();
  // All texts are made before the first file is opened, so a description that throws leaves the
  // folder untouched.
  const Lv2Ttl::Bundle bundle = Lv2Ttl::describe(*plug, symbols, presets, argv[2], "dravelin.ttl");
  const std::string folder = argv[1];
  write(folder + "/manifest.ttl", bundle.manifest);
  // The name must equal the one passed to `describe`, since the manifest refers to it; presets.ttl
  // is likewise fixed there.
  write(folder + "/dravelin.ttl", bundle.plugin);
  write(folder + "/presets.ttl", bundle.presets);
  return 0;
}
catch(const std::exception& error)
{
  // Failures exit with 1 and wrong usage with 2, so a build step stops on either.
  std::fprintf(stderr, "dravelin_lv2_describe: %s\n", error.what());
  return 1;
}
