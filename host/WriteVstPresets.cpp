// Writes the plug-in's factory presets as .vstpreset files, for hosts that list presets only from files.
// Run by the build: dravelin-write-vstpresets FOLDER writes FOLDER/<vendor>/<plug-in>/<preset>.vstpreset,
// the layout of the presets folders VST 3 hosts search (~/.vst3/presets/ on Linux).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/IPlugBase.h"
#include "host/DravelinIds.h"
#include "plugin/Dravelin.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

namespace
{
  /// The preset's name as a file name: characters no file system takes become '-'.
  std::string file_name(const std::string& name)
  {
    std::string out = name;
    for(char& c : out)
    {
      if(c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
        c = '-';
    }
    return out + ".vstpreset";
  }

  std::string xml_escaped(const std::string& text)
  {
    std::string out;
    for(char c : text)
    {
      switch(c)
      {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
      }
    }
    return out;
  }

  /// The meta information hosts show beside the file: what it is, for which plug-in, and its real name.
  std::string meta_info(const IPlugIdentity& identity, const std::string& name)
  {
    const auto attribute = [](const char* id, const std::string& value) {
      return "  <Attr id=\"" + std::string(id) + "\" value=\"" + xml_escaped(value) +
             "\" type=\"string\" flags=\"writeProtected\"/>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n" + attribute("MediaType", "VstPreset") +
           attribute("PlugInName", identity.effect_name) + attribute("PlugInCategory", identity.categories) +
           attribute("Name", name) + "</MetaInfo>\n";
  }

  bool write_preset(const std::string& path, const Steinberg::TUID class_id, const IPlugBase::ByteChunk& state,
                    const std::string& meta)
  {
    using Steinberg::Vst::PresetFile;
    Steinberg::MemoryStream stream;
    PresetFile file(&stream);
    file.setClassID(Steinberg::FUID::fromTUID(class_id));
    const auto size = static_cast<Steinberg::int32>(state.size());
    // The same state for the component and the controller, as the module answers both.
    if(!file.writeHeader() || !file.writeChunk(state.data(), size, Steinberg::Vst::kComponentState) ||
       !file.writeChunk(state.data(), size, Steinberg::Vst::kControllerState) ||
       !file.writeMetaInfo(meta.c_str(), static_cast<Steinberg::int32>(meta.size())) || !file.writeChunkList())
      return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(stream.getData(), static_cast<std::streamsize>(stream.getSize()));
    return static_cast<bool>(out);
  }
}

int main(int argc, char** argv)
{
  if(argc != 2)
  {
    std::fprintf(stderr, "usage: dravelin-write-vstpresets FOLDER\n");
    return 2;
  }
  const std::unique_ptr<IPlugBase> plug = create_dravelin();
  const IPlugIdentity& identity = plug->get_identity();
  const std::filesystem::path folder =
      std::filesystem::path(argv[1]) / identity.manufacturer_name / identity.effect_name;
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  Steinberg::TUID class_id;
  DravelinIds::class_id(identity, class_id);
  for(int index = 0; index < plug->n_presets(); ++index)
  {
    const std::string name = plug->get_preset_name(index);
    const std::string path = (folder / file_name(name)).string();
    if(!plug->restore_preset(index) ||
       !write_preset(path, class_id, plug->get_state(), meta_info(identity, name)))
    {
      std::fprintf(stderr, "dravelin-write-vstpresets: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
