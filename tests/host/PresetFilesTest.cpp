// The factory presets as the build writes them into .vstpreset files: one per preset, named in its meta
// information, each loading through the SDK's preset reader (setState) to the values the preset parameter
// selects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"
#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
  std::vector<char> file_bytes(const std::filesystem::path& path)
  {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  /// The value of the meta information's "Name" attribute.
  std::string meta_name(const std::vector<char>& bytes)
  {
    const std::string text(bytes.begin(), bytes.end());
    const std::string key = "id=\"Name\" value=\"";
    const size_t at = text.find(key);
    if(at == std::string::npos)
      return {};
    const size_t start = at + key.size();
    return text.substr(start, text.find('"', start) - start);
  }
}

TEST(HostPresetFiles, EachFactoryPresetLoadsFromItsFileToThePresetsValues)
{
  Vst3Host::Plugin reference(module());
  const std::vector<std::string> names = reference.program_names(DravelinIds::preset_list_id);
  ASSERT_EQ(names.size(), 3u);

  std::map<std::string, std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(DRAVELIN_VST3_PRESETS_PATH) / "Velmonde" / "Dravelin";
  for(const auto& entry : std::filesystem::directory_iterator(folder))
  {
    EXPECT_EQ(entry.path().extension(), ".vstpreset");
    files[meta_name(file_bytes(entry.path()))] = entry.path();
  }
  ASSERT_EQ(files.size(), names.size());

  const std::vector<uint8_t> cid = module().audio_class_id();
  const FUID class_id = FUID::fromTUID(reinterpret_cast<const char*>(cid.data()));
  for(size_t index = 0; index < names.size(); ++index)
  {
    SCOPED_TRACE(names[index]);
    ASSERT_EQ(files.count(names[index]), 1u);
    std::vector<char> bytes = file_bytes(files[names[index]]);
    MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));

    // A fresh instance moved away from every preset, so that a load that does nothing shows.
    Vst3Host::Plugin loaded(module());
    loaded.set_normalized(DravelinParams::dry_wet_mix, 0.7);
    loaded.set_normalized(DravelinParams::link_channels, 1.0);
    ASSERT_TRUE(PresetFile::loadPreset(&stream, class_id, loaded.component(), loaded.controller()));

    ASSERT_EQ(reference.set_normalized(preset_id, static_cast<double>(index) / 2.0), kResultOk);
    for(ParamID id = 0; id < static_cast<ParamID>(DravelinParams::count); ++id)
      EXPECT_EQ(loaded.get_normalized(id), reference.get_normalized(id)) << id;
    EXPECT_EQ(loaded.get_state(), reference.get_state());
  }
}
