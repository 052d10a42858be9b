// A small VST 3 host: loads a bundle, creates one instance through its factory and drives it.
// It speaks only VST 3 to the module; everything the plug-in answers comes through its interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace Vst3Host
{
  using Steinberg::tresult;
  using Steinberg::Vst::ParamID;
  using Steinberg::Vst::ParamValue;

  /// Loading or creating failed; the message says what and where.
  class HostError : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  /// The module file inside a bundle: "<bundle>/Contents/<architecture>/<name>.so" (on Windows
  /// ".../<name>.vst3", architecture x86-win or x86_64-win), where <name> is the bundle's file name without
  /// ".vst3". A path to a file (a .so, or a single-file Windows module) is taken as it is.
  std::string module_binary_path(const std::string& bundle);

  /// A loaded module: dlopen, ModuleEntry, GetPluginFactory (on Windows LoadLibrary, InitDll). The
  /// destructor releases the factory, calls ModuleExit (ExitDll) and unloads. Instances must be destroyed before their module.
  class Module
  {
  public:
    /// Throws HostError when the file cannot be loaded or lacks the entry points.
    explicit Module(const std::string& bundle);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return plugin_factory; }
    /// The factory's IPluginFactory2 / IPluginFactory3, or nullptr (caller releases nothing).
    Steinberg::IPluginFactory2* factory2() const { return plugin_factory2; }
    Steinberg::IPluginFactory3* factory3() const { return plugin_factory3; }
    /// An exported symbol of the loaded module, or nullptr.
    void* symbol(const char* name) const;
    const std::string& binary_path() const { return path; }

    /// Index of the first class of category kVstAudioEffectClass; throws HostError when there is none.
    int audio_class_index() const;
    /// Class ID of that class.
    std::vector<uint8_t> audio_class_id() const;

  private:
    std::string path;
    void* handle = nullptr;
    Steinberg::IPluginFactory* plugin_factory = nullptr;
    Steinberg::IPluginFactory2* plugin_factory2 = nullptr;
    Steinberg::IPluginFactory3* plugin_factory3 = nullptr;
  };

  /// Parameter changes for one process call, in the host's order of queues; each queue keeps its points
  /// in the order added. Storage is reserved up front so adding points allocates nothing up to the reserve.
  class ParameterChanges final : public Steinberg::Vst::IParameterChanges
  {
  public:
    explicit ParameterChanges(int max_queues = 64, int max_points = 64);
    ~ParameterChanges();

    /// Adds a point to the queue of `id` (created at the end when new).
    void add(ParamID id, Steinberg::int32 sample_offset, ParamValue value);
    /// Adds a queue with no points (its last point cannot be read).
    void add_empty_queue(ParamID id);
    void clear();
    bool empty() const;

    // IParameterChanges
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id,
                                                                    Steinberg::int32& index) override;
    // Not reference counted: owned by whoever made it.
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    struct Queue;
    std::vector<std::unique_ptr<Queue>> queues;
    int used = 0;
    int max_points;
  };

  /// How a MemoryStream answers a read that runs past its end.
  enum class ShortRead
  {
    partial_ok,   // delivers what is left and answers kResultOk (the SDK's MemoryStream does this)
    fail,         // delivers what is left and answers kResultFalse
  };

  /// A growable in-memory IBStream (read, write, seek, tell). Not reference counted.
  class MemoryStream final : public Steinberg::IBStream
  {
  public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}, ShortRead short_read = ShortRead::partial_ok);

    const std::vector<uint8_t>& bytes() const { return data; }
    int64_t position() const { return cursor; }

    tresult PLUGIN_API read(void* buffer, Steinberg::int32 num_bytes, Steinberg::int32* num_bytes_read) override;
    tresult PLUGIN_API write(void* buffer, Steinberg::int32 num_bytes, Steinberg::int32* num_bytes_written) override;
    tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    std::vector<uint8_t> data;
    int64_t cursor = 0;
    ShortRead short_read;
  };

  /// The host's IComponentHandler: records what the plug-in tells it.
  struct HandlerLog
  {
    std::vector<Steinberg::int32> restart_flags;  // one entry per restartComponent call
    std::vector<ParamID> begin_edits;
    std::vector<std::pair<ParamID, ParamValue>> perform_edits;
    std::vector<ParamID> end_edits;
  };

  /// A host parameter as getParameterInfo answers it, strings in UTF-8.
  struct ParameterInfo
  {
    ParamID id = 0;
    std::string title;
    std::string short_title;
    std::string units;
    Steinberg::int32 step_count = 0;
    ParamValue default_normalized = 0.0;
    Steinberg::Vst::UnitID unit_id = 0;
    Steinberg::int32 flags = 0;
  };

  /// Processing settings for Plugin::setup.
  struct Setup
  {
    double sample_rate = 44100.0;
    Steinberg::int32 max_block = 512;
    int precision = 32;     // 32 or 64
    bool offline = false;   // kOffline instead of kRealtime
  };

  /// One plug-in instance. The constructor creates it through the factory (the module's audio class),
  /// finds its IAudioProcessor and IEditController (the component itself, or the separate controller
  /// class it names), and by default initializes both with a minimal IHostApplication and installs the
  /// component handler. The destructor undoes whatever is still done: processing off, inactive,
  /// terminate, release.
  class Plugin
  {
  public:
    /// Throws HostError when the instance cannot be created or initialized.
    explicit Plugin(Module& module, bool initialize = true);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Lifecycle, each answering the plug-in's result.
    tresult initialize();
    tresult terminate();
    /// setBusArrangements with one input bus of `inputs` channels and one output bus of `outputs`.
    tresult set_bus_arrangements(int inputs, int outputs);
    /// setupProcessing, then activates the first audio input and output bus; remembers the setup and
    /// sizes the host's 32-bit buffers to `max_block`.
    tresult setup(const Setup& setup);
    tresult set_active(bool active);
    tresult set_processing(bool processing);

    /// One process call with the current setup's precision and the current bus channel counts (as last
    /// accepted by set_bus_arrangements, else the plug-in's bus info). `inputs` holds one array per input
    /// channel, `outputs` one per output channel; an array given as both input and output channel c is
    /// passed as one buffer (in place); a null array is passed as a null channel pointer. In 32-bit the
    /// samples are converted through buffers sized at setup; frames above max_block are then not allowed
    /// (HostError) - use process_data for that. Allocates nothing.
    /// `output_changes`, when given, receives the parameter changes the plug-in reports (cleared first).
    tresult process(const double* const* inputs, double* const* outputs, Steinberg::int32 frames,
                    ParameterChanges* changes = nullptr, ParameterChanges* output_changes = nullptr);
    /// A process call with ProcessData built by the caller (any buffers, counts, or none), passed as it is.
    tresult process_data(Steinberg::Vst::ProcessData& data);

    // Parameters.
    Steinberg::int32 parameter_count();
    ParameterInfo parameter_info(Steinberg::int32 index);  // throws HostError on failure
    std::vector<ParameterInfo> parameters();
    ParamValue get_normalized(ParamID id);
    tresult set_normalized(ParamID id, ParamValue value);
    ParamValue normalized_to_plain(ParamID id, ParamValue value);
    ParamValue plain_to_normalized(ParamID id, ParamValue plain);
    /// getParamStringByValue; answers its result and the text in UTF-8.
    tresult param_string(ParamID id, ParamValue normalized, std::string& text);
    tresult param_value_by_string(ParamID id, const std::string& text, ParamValue& normalized);

    // Units and programs.
    /// Names of the programs of `list` (as many as its getProgramListInfo count); empty if none.
    std::vector<std::string> program_names(Steinberg::Vst::ProgramListID list);
    /// The program lists, as getProgramListCount and getProgramListInfo answer them.
    std::vector<Steinberg::Vst::ProgramListInfo> program_lists();

    // State, through the edit controller.
    std::vector<uint8_t> get_state();  // throws HostError when getState fails
    tresult set_state(const std::vector<uint8_t>& bytes, ShortRead short_read = ShortRead::partial_ok);

    /// What the plug-in told the component handler so far; clear it freely.
    HandlerLog& handler_log();

    // Raw interfaces (owned by the Plugin; valid for its life).
    Steinberg::Vst::IComponent* component() const;
    Steinberg::Vst::IAudioProcessor* processor() const;
    Steinberg::Vst::IEditController* controller() const;
    Steinberg::Vst::IUnitInfo* unit_info() const;  // nullptr when not answered
    /// queryInterface on the component; the caller releases the result.
    tresult query_component(const Steinberg::TUID iid, void** obj) const;

    const Setup& current_setup() const;
    int input_channels() const;
    int output_channels() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
  };
}
