#include "host/IPlugVST3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "host/DravelinIds.h"
#include "host/Speakers.h"
#include "host/Strings.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vstparameters.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
  /// Runs a host call; an exception becomes `on_error` instead of crossing into the host.
  template<class Result, class Body>
  Result guarded(Result on_error, Body&& body) noexcept
  {
    try
    {
      return body();
    }
    catch(...)
    {
      return on_error;
    }
  }

  int channel_count(SpeakerArrangement arrangement)
  {
    return std::popcount(static_cast<uint64>(arrangement));
  }

  int bus_channels(const BusList& list, size_t index)
  {
    if(index >= list.size())
      return -1;
    const auto* bus = static_cast<const AudioBus*>(list[index].get());
    return channel_count(bus->getArrangement());
  }

  /// Puts a new main, default-active bus of `channels` in place of bus 0, keeping its active flag.
  void replace_first_bus(BusList& list, const char16_t* name, int channels)
  {
    bool active = false;
    if(!list.empty())
    {
      active = list.front()->isActive() != 0;
      list.erase(list.begin());
    }
    auto bus = owned(new AudioBus(reinterpret_cast<const TChar*>(name), kMain, BusInfo::kDefaultActive,
                                  Speakers::arrangement_for_channels(channels)));
    bus->setActive(active);
    list.insert(list.begin(), bus);
  }

  BusList* audio_list(BusList& inputs, BusList& outputs, MediaType type, BusDirection dir)
  {
    if(type != kAudio)
      return nullptr;
    return dir == kInput ? &inputs : dir == kOutput ? &outputs : nullptr;
  }

  void write_le_int32(uint8_t* bytes, int32 value)
  {
    const auto bits = static_cast<uint32>(value);
    for(int byte = 0; byte < 4; ++byte)
      bytes[byte] = static_cast<uint8_t>(bits >> (8 * byte));
  }

  int32 read_le_int32(const uint8_t* bytes)
  {
    uint32 bits = 0;
    for(int byte = 0; byte < 4; ++byte)
      bits |= static_cast<uint32>(bytes[byte]) << (8 * byte);
    return static_cast<int32>(bits);
  }

  const TChar* tchars(const std::u16string& text)
  {
    return reinterpret_cast<const TChar*>(text.c_str());
  }
}

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugBase> new_plug)
  : plug(std::move(new_plug))
{
  const size_t ins = static_cast<size_t>(plug->n_in_channels());
  const size_t outs = static_cast<size_t>(plug->n_out_channels());
  input_scratch.resize(ins);
  output_scratch.resize(outs);
  host_inputs.assign(ins, nullptr);
  host_outputs.assign(outs, nullptr);
  plug_inputs.assign(ins, nullptr);
  plug_outputs.assign(outs, nullptr);
}

IPlugVST3::~IPlugVST3() = default;

// ---- IPluginBase ----

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    IPlugBase::Guard guard(plug->get_lock());
    const tresult result = ControllerFace::initialize(context);
    if(result != kResultOk)
      return result;

    if(FUnknownPtr<IHostApplication> application(context); application)
    {
      String128 name{};
      if(application->getName(name) == kResultOk)
        plug->set_host_name(Strings::to_utf8(name, 128));
    }
    declare_buses();
    declare_parameters();
    plug->restore_preset(0);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    IPlugBase::Guard guard(plug->get_lock());
    audio_inputs.clear();
    audio_outputs.clear();
    parameters.removeAll();
    return ControllerFace::terminate();
  });
}

void IPlugVST3::declare_buses()
{
  audio_inputs.clear();
  audio_outputs.clear();
  audio_inputs.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(u"Main Input"), kMain,
                                            BusInfo::kDefaultActive,
                                            Speakers::arrangement_for_channels(plug->n_in_channels()))));
  audio_outputs.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(u"Output"), kMain,
                                             BusInfo::kDefaultActive,
                                             Speakers::arrangement_for_channels(plug->n_out_channels()))));
}

void IPlugVST3::declare_parameters()
{
  parameters.removeAll();
  if(plug->n_presets() > 0)
  {
    // Steps between the presets (count - 1): hosts place preset i at i / steps and read the current one
    // back from getParamNormalized the same way.
    parameters.addParameter(new Parameter(reinterpret_cast<const TChar*>(u"Preset"), DravelinIds::preset_param_id,
                                          nullptr, 0.0, plug->n_presets() - 1, ParameterInfo::kIsProgramChange,
                                          kRootUnitId));
  }
  if(!plug->get_identity().is_instrument)
  {
    auto* bypass = new StringListParameter(reinterpret_cast<const TChar*>(u"Bypass"), DravelinIds::bypass_param_id,
                                           nullptr,
                                           ParameterInfo::kCanAutomate | ParameterInfo::kIsList |
                                             ParameterInfo::kIsBypass,
                                           kRootUnitId);
    bypass->appendString(reinterpret_cast<const TChar*>(u"off"));
    bypass->appendString(reinterpret_cast<const TChar*>(u"on"));
    parameters.addParameter(bypass);
  }

  for(int index = 0; index < plug->n_params(); ++index)
  {
    const IParam& param = *plug->get_param(index);
    const std::u16string title = Strings::to_utf16(param.get_name());
    // A value shown as text ("off", "on") needs no unit.
    const char* current_text = param.get_display_text(static_cast<int>(param.get()));
    const bool shows_text = current_text != nullptr && current_text[0] != 0;
    const std::u16string units = Strings::to_utf16(shows_text ? std::string() : param.get_label());
    const auto id = static_cast<ParamID>(index);
    int32 flags = param.get_can_automate() ? ParameterInfo::kCanAutomate : 0;

    const IParam::Type type = param.get_type();
    if(type == IParam::Type::boolean || type == IParam::Type::enumeration)
    {
      flags |= ParameterInfo::kIsList;
      auto* list = new StringListParameter(tchars(title), id, tchars(units), flags, kRootUnitId);
      const int count = static_cast<int>(param.get_display_texts().size());
      for(int value = 0; value < count; ++value)
      {
        const char* text = param.get_display_text(value);
        list->appendString(tchars(Strings::to_utf16(text != nullptr ? text : "")));
      }
      parameters.addParameter(list);
    }
    else
    {
      auto* range = new RangeParameter(tchars(title), id, tchars(units), param.get_min(), param.get_max(),
                                       param.get_default(), 0, flags, kRootUnitId);
      range->setPrecision(param.get_display_precision());
      parameters.addParameter(range);
    }
  }
}

// ---- IComponent ----

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::setIoMode(IoMode)
{
  return kNotImplemented;
}

int32 PLUGIN_API IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
  return guarded<int32>(0, [&]() -> int32 {
    const BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    return list != nullptr ? static_cast<int32>(list->size()) : 0;
  });
}

tresult PLUGIN_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = dir;
    return (*list)[static_cast<size_t>(index)]->getInfo(bus) ? kResultTrue : kResultFalse;
  });
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    IPlugBase::Guard guard(plug->get_lock());
    BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    (*list)[static_cast<size_t>(index)]->setActive(state);
    return kResultTrue;
  });
}

tresult PLUGIN_API IPlugVST3::setActive(TBool)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    {
      IPlugBase::Guard guard(plug->get_lock());
    }
    serve_pending_restart();
    return kResultOk;
  });
}

// Hosts read the processor's state first and learn the parameter values from it (JUCE does so right after
// creating an instance), so the component answers the same state as the controller.
tresult IPlugVST3::component_get_state(IBStream* state)
{
  return controller_get_state(state);
}

tresult IPlugVST3::component_set_state(IBStream* state)
{
  return controller_set_state(state);
}

// ---- IAudioProcessor ----

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                                 SpeakerArrangement* outputs, int32 num_outs)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    IPlugBase::Guard guard(plug->get_lock());
    for(int channel = 0; channel < plug->n_in_channels(); ++channel)
      plug->set_in_channel_connected(channel, false);
    for(int channel = 0; channel < plug->n_out_channels(); ++channel)
      plug->set_out_channel_connected(channel, false);

    if(inputs == nullptr || num_ins <= 0 || outputs == nullptr || num_outs <= 0)
      return kResultFalse;
    const int n_in = channel_count(inputs[0]);
    const int n_out = channel_count(outputs[0]);
    if(!plug->LegalIO(n_in, n_out))
      return kResultFalse;

    if(bus_channels(audio_inputs, 0) != n_in)
      replace_first_bus(audio_inputs, u"Input", n_in);
    if(bus_channels(audio_outputs, 0) != n_out)
      replace_first_bus(audio_outputs, u"Output", n_out);
    return num_ins == 1 ? kResultOk : kResultFalse;
  });
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    BusList* list = audio_list(audio_inputs, audio_outputs, kAudio, dir);
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    arrangement = static_cast<AudioBus*>((*list)[static_cast<size_t>(index)].get())->getArrangement();
    return kResultTrue;
  });
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolic_sample_size)
{
  return symbolic_sample_size == kSample32 || symbolic_sample_size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(std::max(plug->get_latency(), 0));
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  return static_cast<uint32>(std::max(plug->get_tail(), 0));
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
      return kResultFalse;
    // The graph runs at a whole, positive sampling rate and needs room for at least one sample.
    if(!(setup.sampleRate >= 1.0 && setup.sampleRate <= std::numeric_limits<int32>::max()) ||
       setup.maxSamplesPerBlock <= 0)
      return kResultFalse;
    {
      IPlugBase::Guard guard(plug->get_lock());
      plug->set_sample_rate(setup.sampleRate);
      plug->set_bypassed(false);
      if(setup.maxSamplesPerBlock != max_block)
      {
        const auto size = static_cast<size_t>(setup.maxSamplesPerBlock);
        for(auto& scratch : input_scratch)
          scratch.assign(size, 0.0);
        for(auto& scratch : output_scratch)
          scratch.assign(size, 0.0);
        silence.assign(size, 0.0);
        max_block = setup.maxSamplesPerBlock;
      }
      plug->set_block_size(setup.maxSamplesPerBlock);
      plug->set_offline(setup.processMode == kOffline);
      realtime = setup.processMode != kOffline;
      plug->reset();
      warm_up();
      process_setup = setup;
    }
    serve_pending_restart();
    return kResultOk;
  });
}

// A reset drops the graph's buffers; one silent block of the largest size builds them again here rather
// than in the host's first real-time block. Silence leaves every filter's state where the reset put it.
void IPlugVST3::warm_up()
{
  for(auto& input : plug_inputs)
    input = silence.data();
  for(size_t channel = 0; channel < plug_outputs.size(); ++channel)
    plug_outputs[channel] = output_scratch[channel].data();
  plug->process_block(plug_inputs.data(), plug_outputs.data(), max_block);
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    audio_thread = std::this_thread::get_id();
    IPlugBase::Guard guard(plug->get_lock());
    if(data.processContext != nullptr)
    {
      transport = *data.processContext;
      has_transport = true;
    }
    apply_parameter_changes(data.inputParameterChanges, data.outputParameterChanges);
    process_audio(data);
    return kResultOk;
  });
}

void IPlugVST3::apply_parameter_changes(IParameterChanges* changes, IParameterChanges* report)
{
  if(changes == nullptr)
    return;
  bool preset_loaded = false;
  const int32 queues = changes->getParameterCount();
  for(int32 q = 0; q < queues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if(queue == nullptr)
      continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    if(points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk)
      continue;
    const ParamID id = queue->getParameterId();

    if(id == DravelinIds::bypass_param_id)
      plug->set_bypassed(value > 0.5);
    else if(id == DravelinIds::preset_param_id)
    {
      // Truncated toward zero, the top of the range selecting the last preset: hosts that step through
      // the presets as index / (count - 1) reach every one of them, as do those using index / count.
      const int presets = plug->n_presets();
      if(value >= 0.0 && presets > 0)
      {
        const double index = std::min(std::trunc(value * presets), static_cast<double>(presets - 1));
        preset_loaded = plug->restore_preset(static_cast<int>(index)) || preset_loaded;
      }
    }
    else if(param_in_range(id))
      plug->set_param_normalized_and_notify(static_cast<int>(id), value);
  }
  if(!preset_loaded)
    return;
  // The host learns the preset's values from the block's output changes, and again, for hosts that
  // ignore those, from a restart request made off the audio thread.
  restart_pending = true;
  if(report == nullptr)
    return;
  for(int index = 0; index < plug->n_params(); ++index)
  {
    int32 queue_index = 0;
    int32 point_index = 0;
    if(IParamValueQueue* queue = report->addParameterData(static_cast<ParamID>(index), queue_index))
      queue->addPoint(0, plug->get_param(index)->get_normalized(), point_index);
  }
}

void IPlugVST3::process_audio(ProcessData& data)
{
  const bool doubles = data.symbolicSampleSize == kSample64;
  if(!doubles && data.symbolicSampleSize != kSample32)
    return;
  // Calls without samples or buffers only carry parameter changes.
  if(data.numSamples <= 0 || max_block <= 0 || data.numOutputs <= 0 || data.outputs == nullptr)
    return;

  const int n_in = plug->n_in_channels();
  const int n_out = plug->n_out_channels();

  // Inputs: the first bus's channels, except those the host passed without an array.
  if(data.numInputs > 0 && data.inputs != nullptr)
  {
    const AudioBusBuffers& bus = data.inputs[0];
    void** arrays = doubles ? reinterpret_cast<void**>(bus.channelBuffers64)
                            : reinterpret_cast<void**>(bus.channelBuffers32);
    for(int channel = 0; channel < n_in; ++channel)
    {
      void* array = channel < bus.numChannels && arrays != nullptr ? arrays[channel] : nullptr;
      host_inputs[static_cast<size_t>(channel)] = array;
      plug->set_in_channel_connected(channel, array != nullptr);
    }
  }
  else
    std::fill(host_inputs.begin(), host_inputs.end(), nullptr);

  // Outputs: the buses in order, each channel written only when its bus is active and has an array.
  int next = 0;
  for(int32 b = 0; b < data.numOutputs && next < n_out; ++b)
  {
    AudioBusBuffers& bus = data.outputs[b];
    bus.silenceFlags = 0;
    const bool active = static_cast<size_t>(b) < audio_outputs.size() && audio_outputs[static_cast<size_t>(b)]->isActive();
    void** arrays = doubles ? reinterpret_cast<void**>(bus.channelBuffers64)
                            : reinterpret_cast<void**>(bus.channelBuffers32);
    for(int32 c = 0; c < bus.numChannels && next < n_out; ++c, ++next)
    {
      void* array = active && arrays != nullptr ? arrays[c] : nullptr;
      host_outputs[static_cast<size_t>(next)] = array;
      plug->set_out_channel_connected(next, array != nullptr);
    }
  }
  for(; next < n_out; ++next)
  {
    host_outputs[static_cast<size_t>(next)] = nullptr;
    plug->set_out_channel_connected(next, false);
  }

  // Blocks longer than announced are processed in slices that fit the scratch arrays.
  for(int32 start = 0; start < data.numSamples; start += max_block)
  {
    const int32 frames = std::min(max_block, data.numSamples - start);
    for(int channel = 0; channel < n_in; ++channel)
    {
      const auto c = static_cast<size_t>(channel);
      void* array = host_inputs[c];
      if(array == nullptr)
        plug_inputs[c] = silence.data();
      else if(doubles)
        plug_inputs[c] = static_cast<const double*>(array) + start;
      else
      {
        const float* samples = static_cast<const float*>(array) + start;
        double* scratch = input_scratch[c].data();
        for(int32 i = 0; i < frames; ++i)
          scratch[i] = samples[i];
        plug_inputs[c] = scratch;
      }
    }
    // Outputs are computed in scratch arrays, so a host array that is also an input stays intact
    // until the whole slice has been read.
    for(int channel = 0; channel < n_out; ++channel)
      plug_outputs[static_cast<size_t>(channel)] = output_scratch[static_cast<size_t>(channel)].data();

    if(plug->is_bypassed())
    {
      for(int channel = 0; channel < n_out; ++channel)
      {
        double* out = plug_outputs[static_cast<size_t>(channel)];
        if(channel < n_in)
          std::copy_n(plug_inputs[static_cast<size_t>(channel)], frames, out);
        else
          std::fill_n(out, frames, 0.0);
      }
    }
    else
      plug->process_block(plug_inputs.data(), plug_outputs.data(), frames);

    for(int channel = 0; channel < n_out; ++channel)
    {
      void* array = host_outputs[static_cast<size_t>(channel)];
      if(array == nullptr)
        continue;
      const double* result = plug_outputs[static_cast<size_t>(channel)];
      if(doubles)
        std::copy_n(result, frames, static_cast<double*>(array) + start);
      else
      {
        float* samples = static_cast<float*>(array) + start;
        for(int32 i = 0; i < frames; ++i)
          samples[i] = static_cast<float>(result[i]);
      }
    }
  }
}

// ---- IEditController ----

tresult IPlugVST3::controller_get_state(IBStream* state)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(state == nullptr)
      return kInvalidArgument;
    serve_pending_restart();
    IPlugBase::Guard guard(plug->get_lock());
    IPlugBase::ByteChunk chunk;
    if(!plug->SerializeParams(chunk))
      return kResultFalse;
    uint8_t bypass_word[4];
    write_le_int32(bypass_word, plug->is_bypassed() ? 1 : 0);
    state->write(chunk.data(), static_cast<int32>(chunk.size()), nullptr);
    state->write(bypass_word, 4, nullptr);
    return kResultOk;
  });
}

tresult IPlugVST3::controller_set_state(IBStream* state)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(state == nullptr)
      return kInvalidArgument;
    restart_pending = false;
    tresult answer = kResultOk;
    {
      IPlugBase::Guard guard(plug->get_lock());
      IPlugBase::ByteChunk chunk;
      plug->SerializeParams(chunk);
      if(chunk.empty())
        return kResultFalse;
      // Only the bytes the stream delivered are applied; a value it delivers in part keeps the
      // parameter's current value. A stream that does not report the count gets the whole chunk
      // applied: what it did not overwrite still holds the current values.
      const auto size = static_cast<int32>(chunk.size());
      int32 delivered = -1;
      state->read(chunk.data(), size, &delivered);
      if(delivered >= 0)
        chunk.resize(static_cast<size_t>(std::min(delivered, size)));
      plug->UnserializeParams(chunk, 0);

      uint8_t bypass_word[4] = {0, 0, 0, 0};
      if(state->read(bypass_word, 4, nullptr) != kResultOk)
        answer = kResultFalse;
      else
      {
        plug->set_bypassed(read_le_int32(bypass_word) != 0);
        plug->update_controls_from_params();
      }
    }
    // Hosts that cache parameter values read them again.
    if(componentHandler != nullptr)
      componentHandler->restartComponent(kParamValuesChanged);
    return answer;
  });
}

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*)
{
  return kNotImplemented;
}

int32 PLUGIN_API IPlugVST3::getParameterCount()
{
  return guarded<int32>(0, [&]() -> int32 { return ControllerFace::getParameterCount(); });
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 index, ParameterInfo& info)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    serve_pending_restart();
    return ControllerFace::getParameterInfo(index, info);
  });
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue normalized, String128 string)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(!param_in_range(id) || string == nullptr)
      return kResultFalse;
    const IParam& param = *plug->get_param(static_cast<int>(id));
    Strings::to_utf16(param.display_for_host(normalized, true, true), string, 128);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(string == nullptr)
      return kInvalidArgument;
    return ControllerFace::getParamValueByString(id, string, normalized);
  });
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue normalized)
{
  return guarded<ParamValue>(normalized, [&]() -> ParamValue {
    return ControllerFace::normalizedParamToPlain(id, normalized);
  });
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain)
{
  return guarded<ParamValue>(plain, [&]() -> ParamValue {
    if(!param_in_range(id))
      return plain;
    return plug->get_param(static_cast<int>(id))->to_normalized(plain);
  });
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id)
{
  return guarded<ParamValue>(0.0, [&]() -> ParamValue {
    serve_pending_restart();
    if(id == DravelinIds::bypass_param_id)
      return plug->is_bypassed() ? 1.0 : 0.0;
    // Hosts show the current program from this value (JUCE reads it again after every restart request).
    if(id == DravelinIds::preset_param_id)
    {
      const int steps = plug->n_presets() - 1;
      return steps > 0 ? static_cast<double>(plug->get_current_preset()) / steps : 0.0;
    }
    if(!param_in_range(id))
      return 0.0;
    return plug->get_param(static_cast<int>(id))->get_normalized();
  });
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(!param_in_range(id))
      return kResultFalse;
    plug->get_param(static_cast<int>(id))->set_normalized(value);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    const tresult result = ControllerFace::setComponentHandler(handler);
    serve_pending_restart();
    return result;
  });
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString)
{
  // The editor is drawn with Windows' window handles; this build has no view to offer.
  return nullptr;
}

void IPlugVST3::serve_pending_restart()
{
  if(realtime && audio_thread.load() == std::this_thread::get_id())
    return;
  if(!restart_pending.exchange(false))
    return;
  if(componentHandler != nullptr)
    componentHandler->restartComponent(kParamValuesChanged);
}

// ---- IUnitInfo ----

int32 PLUGIN_API IPlugVST3::getUnitCount()
{
  return 1;
}

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 index, UnitInfo& info)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(index != 0)
      return kResultFalse;
    serve_pending_restart();
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    Strings::to_utf16("Root Unit", info.name, 128);
    info.programListId = plug->n_presets() > 0 ? DravelinIds::preset_list_id : kNoProgramListId;
    return kResultOk;
  });
}

int32 PLUGIN_API IPlugVST3::getProgramListCount()
{
  return plug->n_presets() > 0 ? 1 : 0;
}

tresult PLUGIN_API IPlugVST3::getProgramListInfo(int32 index, ProgramListInfo& info)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(index != 0 || plug->n_presets() <= 0)
      return kResultFalse;
    info.id = DravelinIds::preset_list_id;
    Strings::to_utf16("Factory Presets", info.name, 128);
    info.programCount = plug->n_presets();
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getProgramName(ProgramListID list, int32 index, String128 name)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(list != DravelinIds::preset_list_id || name == nullptr)
      return kResultFalse;
    serve_pending_restart();
    Strings::to_utf16(plug->get_preset_name(index), name, 128);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getProgramInfo(ProgramListID, int32, Steinberg::Vst::CString, String128)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::hasProgramPitchNames(ProgramListID, int32)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128)
{
  return kNotImplemented;
}

UnitID PLUGIN_API IPlugVST3::getSelectedUnit()
{
  return kRootUnitId;
}

tresult PLUGIN_API IPlugVST3::selectUnit(UnitID)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::setUnitProgramData(int32, int32, IBStream*)
{
  return kNotImplemented;
}

// ---- FUnknown ----

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if(obj == nullptr)
    return kInvalidArgument;
  if(FUnknownPrivate::iidEqual(iid, IComponent::iid))
  {
    addRef();
    *obj = static_cast<IComponent*>(this);
    return kResultOk;
  }
  if(FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
  {
    addRef();
    *obj = static_cast<IAudioProcessor*>(this);
    return kResultOk;
  }
  return ControllerFace::queryInterface(iid, obj);
}
