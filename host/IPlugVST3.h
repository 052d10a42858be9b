// The VST 3 face of a host-neutral plug-in: one component that is audio processor and edit controller.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/IPlugBase.h"
#include "host/AudioBridge.h"
#include "host/HostSync.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace IPlugVST3Faces
{
  /// IEditController's getState/setState share their names with IComponent's; these two faces give each
  /// interface its own answer in the one object.
  class ControllerFace : public Steinberg::Vst::EditControllerEx1
  {
  public:
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return controller_get_state(state); }
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return controller_set_state(state); }

  protected:
    virtual Steinberg::tresult controller_get_state(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult controller_set_state(Steinberg::IBStream* state) = 0;
  };

  class ComponentFace : public Steinberg::Vst::IComponent
  {
  public:
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return component_get_state(state); }
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return component_set_state(state); }

  protected:
    virtual Steinberg::tresult component_get_state(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult component_set_state(Steinberg::IBStream* state) = 0;
  };
}

/// Owns the plug-in (an IPlugBase) and answers every host call on its behalf: IComponent and
/// IAudioProcessor here, IEditController, IEditController2, IUnitInfo and IConnectionPoint through the
/// SDK's controller base. No exception leaves a host call: failures answer SDK result codes.
class IPlugVST3 final : public IPlugVST3Faces::ControllerFace,
                        public IPlugVST3Faces::ComponentFace,
                        public Steinberg::Vst::IAudioProcessor,
                        private IEditHost
{
public:
  explicit IPlugVST3(std::unique_ptr<IPlugBase> plug);
  ~IPlugVST3() override;

  using tresult = Steinberg::tresult;
  using int32 = Steinberg::int32;
  using uint32 = Steinberg::uint32;
  using TBool = Steinberg::TBool;
  using ParamID = Steinberg::Vst::ParamID;
  using ParamValue = Steinberg::Vst::ParamValue;

  // IPluginBase
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API getControllerClassId(Steinberg::TUID class_id) override;
  tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                                Steinberg::Vst::BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& in_info,
                                    Steinberg::Vst::RoutingInfo& out_info) override;
  tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                                 TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 num_ins,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 num_outs) override;
  tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                                       Steinberg::Vst::SpeakerArrangement& arrangement) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolic_sample_size) override;
  uint32 PLUGIN_API getLatencySamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override;

  // IEditController
  tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 index, Steinberg::Vst::ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue normalized,
                                           Steinberg::Vst::String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID id, Steinberg::Vst::TChar* string,
                                           ParamValue& normalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue normalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
  tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IUnitInfo
  int32 PLUGIN_API getUnitCount() override;
  tresult PLUGIN_API getUnitInfo(int32 index, Steinberg::Vst::UnitInfo& info) override;
  int32 PLUGIN_API getProgramListCount() override;
  tresult PLUGIN_API getProgramListInfo(int32 index, Steinberg::Vst::ProgramListInfo& info) override;
  tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID list, int32 index,
                                    Steinberg::Vst::String128 name) override;
  tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID list, int32 index,
                                    Steinberg::Vst::CString attribute, Steinberg::Vst::String128 value) override;
  tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID list, int32 index) override;
  tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID list, int32 index, Steinberg::int16 pitch,
                                         Steinberg::Vst::String128 name) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
  tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID id) override;
  tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 bus,
                                  int32 channel, Steinberg::Vst::UnitID& unit) override;
  tresult PLUGIN_API setUnitProgramData(int32 list_or_unit, int32 index, Steinberg::IBStream* data) override;

  // FUnknown
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ControllerFace::addRef(); }
  uint32 PLUGIN_API release() override { return ControllerFace::release(); }

protected:
  // IComponent's state calls carry the same 196 bytes as the controller's; setComponentState answers
  // kNotImplemented, so a host that hands the processor state to the controller loads it once.
  tresult controller_get_state(Steinberg::IBStream* state) override;
  tresult controller_set_state(Steinberg::IBStream* state) override;
  tresult component_get_state(Steinberg::IBStream* state) override;
  tresult component_set_state(Steinberg::IBStream* state) override;

private:
  // IEditHost: the editor's edits, sent to the host's component handler.
  void begin_edit(int index) override;
  void perform_edit(int index, double normalized) override;
  void end_edit(int index) override;

  void declare_buses();
  void declare_parameters();
  /// Applies the host's changes; after a preset load reports every parameter's new value in `report`.
  void apply_parameter_changes(Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::IParameterChanges* report);
  /// Asks the host to read every value again when the first preset load is still unknown to it.
  void serve_restart_request();
  /// Tells the host the values that `keep` selects as edits without a gesture (performEdit alone):
  /// hosts move their controls and queue the values, and record no automation gesture.
  template<class Keep>
  void tell_values(Keep&& keep);
  /// The factory preset a preset selection value names, or -1.
  int preset_index(ParamValue value) const;
  /// The host's handler, held while a host may swap it from another thread.
  Steinberg::IPtr<Steinberg::Vst::IComponentHandler> component_handler();
  bool param_in_range(ParamID id) const { return id < static_cast<ParamID>(plug->n_params()); }

  std::unique_ptr<IPlugBase> plug;
  HostSync sync{plug->n_params()};
  /// Every parameter's normalized value after a block's preset load (sized once, written in the block).
  std::vector<double> loaded_values = std::vector<double>(static_cast<size_t>(plug->n_params()));
  Steinberg::Vst::BusList audio_inputs{Steinberg::Vst::kAudio, Steinberg::Vst::kInput};
  Steinberg::Vst::BusList audio_outputs{Steinberg::Vst::kAudio, Steinberg::Vst::kOutput};

  /// The host's buses and the plug-in's arrays, for every call's audio.
  AudioBridge audio{plug->n_in_channels(), plug->n_out_channels()};

  /// Guards the component handler and the bus lists against host threads only; blocks never take it.
  std::mutex host_lock;
};
