/*
 * Drives one instance of the plug-in for the renderer and throws RenderError when a step is
 * refused. The constructor loads the module and reads its parameters and preset names; states,
 * texts and the editor's picture can then be asked for. Processing needs start first, then process
 * for each block, with stop at the end or left to the destructor. default_bundle picks a module
 * path from the environment, the build or the home folder.
 */
#include "tools/render/Plugin.h"

#include "tools/render/Errors.h"
#include "tools/hostlib/Vst3Host.h"
#include "host/IEditorPicture.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cstdlib>
#include <filesystem>

namespace DravelinView
{
  DEF_CLASS_IID(IEditorPicture)
}

namespace DravelinRender
{
  namespace
  {
    using Steinberg::kResultOk;
    using SdkParameterInfo = Steinberg::Vst::ParameterInfo;
  }

  // Members are destroyed in reverse order, so the plug-in goes before the module whose code it
  // runs; keep `module` declared first.
  struct Plugin::Instance
  {
    explicit Instance(const std::string& bundle)
      : module(bundle), plugin(module)
    {
    }
    Vst3Host::Module module;
    Vst3Host::Plugin plugin;
    std::vector<DravelinRender::ParameterInfo> parameters;
    uint32_t preset_parameter = 0;
    std::vector<std::string> preset_names;
    Vst3Host::ParameterChanges changes;
    bool active = false;
  };

  Plugin::Plugin(const std::string& bundle)
  {
    if(!std::filesystem::exists(bundle))
    {
      throw RenderError("no Dravelin module at \"" + bundle + "\" (build it, or give --module PATH)");
    }
    try
    {
      // A bare name is a file here, not one for the loader's search path.
      instance = std::make_unique<Instance>(std::filesystem::absolute(bundle).string());
    }
    catch(const Vst3Host::HostError& error)
    {
      const std::string reason = error.what();
      throw RenderError(reason.rfind("cannot load ", 0) == 0 ? reason : "cannot load \"" + bundle + "\": " + reason);
    }

    Vst3Host::Plugin& plugin = instance->plugin;
    // A separate flag, as preset_parameter is 0 both before a match and for a parameter whose id
    // is 0.
    bool found_presets = false;
    for(const Vst3Host::ParameterInfo& info : plugin.parameters())
    {
      // The program-change parameter is kept out of the list and remembered as the preset
      // selector; bypass is left out altogether.
      if((info.flags & SdkParameterInfo::kIsProgramChange) != 0)
      {
        instance->preset_parameter = info.id;
        found_presets = true;
        continue;
      }
      if((info.flags & SdkParameterInfo::kIsBypass) != 0)
      {
        continue;
      }
      DravelinRender::ParameterInfo parameter;
      parameter.id = info.id;
      parameter.name = info.title;
      parameter.units = info.units;
      parameter.step_count = info.step_count;
      parameter.minimum = plugin.normalized_to_plain(info.id, 0.0);
      parameter.maximum = plugin.normalized_to_plain(info.id, 1.0);
      // The registered default is linear in the range, whatever the parameter's shape.
      parameter.default_value = plugin.normalized_to_plain(info.id, info.default_normalized);
      instance->parameters.push_back(parameter);
    }
    if(found_presets)
    {
      for(const Steinberg::Vst::ProgramListInfo& list : plugin.program_lists())
      {
        // The preset list is recognised by carrying the same id as the program-change parameter;
        // without a match the names stay empty.
        if(list.id == static_cast<Steinberg::Vst::ProgramListID>(instance->preset_parameter))
        {
          instance->preset_names = plugin.program_names(list.id);
        }
      }
    }
  }

  Plugin::~Plugin()
  {
    // Stopped here, while the instance still exists; it is released only after this body.
    if(instance && instance->active)
    {
      stop();
    }
  }

  const std::vector<ParameterInfo>& Plugin::parameters() const { return instance->parameters; }

  std::vector<std::string> Plugin::preset_names() const { return instance->preset_names; }

  uint32_t Plugin::preset_parameter() const { return instance->preset_parameter; }

  double Plugin::to_normalized(uint32_t id, double plain) const
  {
    return instance->plugin.plain_to_normalized(id, plain);
  }

  std::string Plugin::text(uint32_t id, double normalized) const
  {
    std::string text;
    // A refused conversion reads "?", which `plain` then turns into 0, as strtod finds no number.
    if(instance->plugin.param_string(id, normalized, text) != kResultOk)
    {
      return "?";
    }
    return text;
  }

  Plugin::Picture Plugin::editor_picture()
  {
    // owned takes over the reference that createView returns, without adding one, so the view is
    // released on every way out, throws included. The same holds for `drawing`.
    Steinberg::IPtr<Steinberg::IPlugView> view =
        Steinberg::owned(instance->plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor));
    if(view == nullptr)
    {
      throw RenderError("the module offers no editor");
    }
    void* object = nullptr;
    if(view->queryInterface(DravelinView::IEditorPicture::iid, &object) != kResultOk || object == nullptr)
    {
      throw RenderError("the module's editor cannot be drawn without a window");
    }
    Steinberg::IPtr<DravelinView::IEditorPicture> drawing = Steinberg::owned(static_cast<DravelinView::IEditorPicture*>(object));
    Steinberg::ViewRect size;
    view->getSize(&size);
    Picture picture;
    picture.width = size.getWidth();
    picture.height = size.getHeight();
    // The bounds keep the buffer to at most 16384 * 16384 = 268435456 pixels, and the casts below
    // multiply in size_t rather than int.
    if(picture.width <= 0 || picture.height <= 0 || picture.width > 16384 || picture.height > 16384)
    {
      throw RenderError("the module's editor has no usable size");
    }
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    if(drawing->draw(picture.pixels.data(), picture.width, picture.height) != kResultOk)
    {
      throw RenderError("the module could not draw its editor");
    }
    return picture;
  }

  double Plugin::normalized(uint32_t id) const { return instance->plugin.get_normalized(id); }

  // strtod reads the leading number and ignores what follows, so "-12.5 dB" gives -12.5; the
  // result is no finer than the displayed text.
  double Plugin::plain(uint32_t id) const
  {
    // The host's own conversion is linear; the display text follows the parameter's shape.
    return std::strtod(text(id, normalized(id)).c_str(), nullptr);
  }

  void Plugin::load_state(const std::vector<unsigned char>& bytes)
  {
    if(instance->plugin.set_state(bytes, Vst3Host::ShortRead::fail) != kResultOk)
    {
      throw RenderError("the plug-in refused the state");
    }
  }

  std::vector<unsigned char> Plugin::save_state()
  {
    try
    {
      return instance->plugin.get_state();
    }
    catch(const Vst3Host::HostError& error)
    {
      throw RenderError(std::string("the plug-in gave no state: ") + error.what());
    }
  }

  // Buses, setup, activation, processing: VST 3 wants this order, and takes bus or setup changes
  // only on an inactive plug-in, hence the stop first.
  void Plugin::start(int sample_rate, int64_t max_block, int precision, bool sidechain)
  {
    Vst3Host::Plugin& plugin = instance->plugin;
    if(instance->active)
    {
      stop();
    }
    if(plugin.set_bus_arrangements(sidechain ? 4 : 2, 2) != kResultOk)
    {
      throw RenderError(std::string("the plug-in refused ") + (sidechain ? "4" : "2") + " inputs and 2 outputs");
    }
    Vst3Host::Setup setup;
    setup.sample_rate = sample_rate;
    setup.max_block = static_cast<Steinberg::int32>(max_block);
    setup.precision = precision;
    // Offline, a block waits for the gain tables: the same input always gives the same output.
    setup.offline = true;
    if(plugin.setup(setup) != kResultOk)
    {
      throw RenderError("the plug-in refused to process " + std::to_string(precision) + "-bit samples at " +
                        std::to_string(sample_rate) + " Hz in blocks of " + std::to_string(max_block));
    }
    if(plugin.set_active(true) != kResultOk)
    {
      throw RenderError("the plug-in refused to activate");
    }
    plugin.set_processing(true);
    instance->active = true;
  }

  // Undoes start in reverse: processing ends before deactivation.
  void Plugin::stop()
  {
    instance->plugin.set_processing(false);
    instance->plugin.set_active(false);
    instance->active = false;
  }

  // `frames` must not exceed the max_block given to start. Changes all sit at offset 0, the start
  // of the block, so a change inside a block needs the caller to split it there.
  void Plugin::process(const double* const* inputs, double* const* outputs, int64_t frames,
                       const std::vector<ParameterChange>& changes)
  {
    Vst3Host::ParameterChanges& queues = instance->changes;
    // The queues are reused between blocks and must be emptied, or the previous block's changes
    // would be sent again.
    queues.clear();
    for(const ParameterChange& change : changes)
    {
      queues.add(change.id, 0, change.normalized);
    }
    if(instance->plugin.process(inputs, outputs, static_cast<Steinberg::int32>(frames),
                                changes.empty() ? nullptr : &queues) != kResultOk)
    {
      throw RenderError("the plug-in failed to process a block");
    }
  }

  std::string default_bundle()
  {
    // An explicit path is returned without checking that it exists, so a wrong one surfaces as an
    // error once Plugin opens it, instead of another module being used silently. An empty variable
    // counts as unset.
    if(const char* bundle = std::getenv("DRAVELIN_VST3"); bundle != nullptr && *bundle != '\0')
    {
      return bundle;
    }
    if(std::filesystem::exists(DRAVELIN_BUILT_BUNDLE))
    {
      return DRAVELIN_BUILT_BUNDLE;
    }
    if(const char* home = std::getenv("HOME"); home != nullptr)
    {
      const std::string installed = std::string(home) + "/.vst3/Dravelin.vst3";
      if(std::filesystem::exists(installed))
      {
        return installed;
      }
    }
    // Nothing was found: the built path is returned all the same, and the message of Plugin's
    // constructor then names it.
    return DRAVELIN_BUILT_BUNDLE;
  }
}
