// IComponent and IAudioProcessor: buses, activation and the audio path.
#include "host/IPlugVST3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "host/DravelinIds.h"
#include "host/HostCall.h"
#include "host/Speakers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using HostCall::guarded;

namespace
{
  // An arrangement is a bit mask with one bit per speaker, so the set bits are the channels:
  // stereo, 0x3, gives 2, and an empty arrangement gives 0.
  int channel_count(SpeakerArrangement arrangement)
  {
    return std::popcount(static_cast<uint64>(arrangement));
  }

  // A missing bus answers -1, which no channel count equals. In setBusArrangements the comparison
  // then fails even for a request of 0 channels, and replace_first_bus creates the bus.
  int bus_channels(const BusList& list, size_t index)
  {
    if(index >= list.size())
      return -1;
    // The cast is unchecked, so these lists may hold nothing but AudioBus objects.
    const auto* bus = static_cast<const AudioBus*>(list[index].get());
    return channel_count(bus->getArrangement());
  }

  /// Puts a new main, default-active bus of `channels` in place of bus 0, keeping its active flag.
  void replace_first_bus(BusList& list, const char16_t* name, int channels)
  {
    // Read before the erase, which drops the list's reference to the old bus. With no bus to take
    // over from, the new one starts inactive: kDefaultActive only advertises a wish to the host.
    bool active = false;
    if(!list.empty())
    {
      active = list.front()->isActive() != 0;
      list.erase(list.begin());
    }
    // `owned` takes over the reference that `new` created; the list adds its own on insert, and
    // the local one goes at the end of the function.
    auto bus = owned(new AudioBus(reinterpret_cast<const TChar*>(name), kMain, BusInfo::kDefaultActive,
                                  Speakers::arrangement_for_channels(channels)));
    bus->setActive(active);
    list.insert(list.begin(), bus);
  }

  // Null for event buses and unknown directions, which callers turn into a count of 0 or
  // kInvalidArgument. The pointer leads into the component's own lists, so it is used only while
  // host_lock is held.
  BusList* audio_list(BusList& inputs, BusList& outputs, MediaType type, BusDirection dir)
  {
    if(type != kAudio)
      return nullptr;
    return dir == kInput ? &inputs : dir == kOutput ? &outputs : nullptr;
  }
}

// ---- IComponent ----

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID)
{
  // Component and controller are one object, so there is no separate controller class to name; a
  // host reaches the controller through queryInterface.
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::setIoMode(IoMode)
{
  return kNotImplemented;
}

int32 PLUGIN_API IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
  return guarded<int32>(0, [&]() -> int32 {
    // Whoever changes the lists here holds host_lock too, so a reader needs only this lock and
    // never waits for a running block.
    std::lock_guard<std::mutex> buses(host_lock);
    const BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    return list != nullptr ? static_cast<int32>(list->size()) : 0;
  });
}

tresult PLUGIN_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    std::lock_guard<std::mutex> buses(host_lock);
    BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    // The negative test must precede the cast to size_t below, where -1 would become a huge index.
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    // A bus object knows neither its media type nor its direction, so both are filled in here;
    // getInfo adds the rest.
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
    // Both locks are needed: process reads the output list under the plug-in's lock alone, while
    // host queries hold only host_lock. The order, plug-in first, is the same in
    // setBusArrangements; taking them the other way round could deadlock.
    IPlugBase::Guard guard(plug->get_lock());
    std::lock_guard<std::mutex> buses(host_lock);
    BusList* list = audio_list(audio_inputs, audio_outputs, type, dir);
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    (*list)[static_cast<size_t>(index)]->setActive(state);
    return kResultTrue;
  });
}

// Hosts call it from inside their own reconfiguration, on any thread, some before their wrapper of the
// plug-in is built: it never calls the host back.
tresult PLUGIN_API IPlugVST3::setActive(TBool)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // Taking the lock makes the call wait until a block running on another thread has finished.
    // The requested state itself changes nothing.
    IPlugBase::Guard guard(plug->get_lock());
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
  // A processor state therefore also passes through sync.state_set() and restores the bypass word.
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

    std::lock_guard<std::mutex> buses(host_lock);
    // Only the channel count is compared, so a request for as many channels as before keeps the
    // bus object and its arrangement.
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
    std::lock_guard<std::mutex> buses(host_lock);
    BusList* list = audio_list(audio_inputs, audio_outputs, kAudio, dir);
    if(list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
      return kInvalidArgument;
    arrangement = static_cast<AudioBus*>((*list)[static_cast<size_t>(index)].get())->getArrangement();
    return kResultTrue;
  });
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolic_sample_size)
{
  // These two sizes match the branches in process and the check in setupProcessing; a change to
  // one must reach all three.
  return symbolic_sample_size == kSample32 || symbolic_sample_size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(std::max(plug->get_latency(), 0));
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  // Clamped before the cast: -1 would turn into 4294967295, which VST 3 reads as an infinite tail.
  return static_cast<uint32>(std::max(plug->get_tail(), 0));
}

// The whole setup is checked before anything changes, so a refused one leaves the former settings
// in force. The rate test is a negated range so that NaN, for which every comparison is false, is
// refused along with 0 and 0.5.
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
      // Held across the whole group, so no block can run with the new rate and the old buffers.
      IPlugBase::Guard guard(plug->get_lock());
      plug->set_sample_rate(setup.sampleRate);
      plug->set_bypassed(false);
      audio.resize(setup.maxSamplesPerBlock);
      plug->set_block_size(setup.maxSamplesPerBlock);
      plug->set_offline(setup.processMode == kOffline);
      // Sizes the graph's arrays for the longest block too: no process call allocates, the first included.
      plug->reset();
    }
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // Held for the whole block, changes and audio alike. The changes come before the early return
    // below, so a call without samples still delivers them.
    IPlugBase::Guard guard(plug->get_lock());
    apply_parameter_changes(data.inputParameterChanges, data.outputParameterChanges);
    // Calls without samples or buffers only carry parameter changes.
    if(data.numSamples <= 0 || audio.max_block() <= 0 || data.numOutputs <= 0 || data.outputs == nullptr)
      return kResultOk;
    // The sample type is chosen from each call's own data, not from what setupProcessing was
    // given.
    if(data.symbolicSampleSize == kSample64)
      audio.process<double>(data, audio_outputs, *plug);
    else if(data.symbolicSampleSize == kSample32)
      audio.process<float>(data, audio_outputs, *plug);
    return kResultOk;
  });
}

// Runs inside process, under the plug-in's lock, which also protects loaded_values. Queues are
// taken in the host's order, so a parameter queue after a preset change adjusts the new preset,
// while one before it is overwritten by the load.
void IPlugVST3::apply_parameter_changes(IParameterChanges* changes, IParameterChanges* report)
{
  sync.block_begins();
  bool reports = false;
  bool edited = false;
  const int32 queues = changes != nullptr ? changes->getParameterCount() : 0;
  for(int32 q = 0; q < queues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if(queue == nullptr)
      continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    // Only the last point counts and its offset is ignored: a queue with 0.2 at sample 0 and 0.8
    // at sample 64 sets 0.8 for the entire block.
    if(points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk)
      continue;
    const ParamID id = queue->getParameterId();

    if(id == DravelinIds::bypass_param_id)
      plug->set_bypassed(value > 0.5);
    else if(id == DravelinIds::preset_param_id)
    {
      // The host's copy of a preset the controller has already applied loads nothing again.
      const int index = preset_index(value);
      // The order of the tests matters: sync is asked only about a valid index, and the preset
      // loads only if sync agrees. With 4 presets, 1/3 gives index 1 (1.33 truncated) and 1.0
      // gives 3.
      if(index >= 0 && sync.block_chose(index) && plug->restore_preset(index))
      {
        // Copied at once, before later queues can alter the values, into a vector sized at
        // construction so that the block allocates nothing. setParamNormalized later asks sync
        // which of these values still hold.
        for(int param = 0; param < plug->n_params(); ++param)
          loaded_values[static_cast<size_t>(param)] = plug->get_param(param)->get_normalized();
        sync.block_loaded(index, loaded_values.data());
        reports = true;
      }
    }
    else if(param_in_range(id))
    {
      plug->set_param_normalized_and_notify(static_cast<int>(id), value);
      edited = true;
    }
  }
  if(edited)
    sync.host_edited_through_block();
  // The host learns a preset's values from the block that loaded it: the values after every change of
  // the block, so nothing the host delivered is reported back as older.
  if(!reports || report == nullptr)
    return;
  // Values are read afresh instead of from loaded_values: if the preset set 0.5 and a later queue
  // 0.7, the host is told 0.7.
  for(int index = 0; index < plug->n_params(); ++index)
  {
    int32 queue_index = 0;
    int32 point_index = 0;
    // A host may decline a queue by returning null; that parameter is then skipped and the others
    // are still reported.
    if(IParamValueQueue* queue = report->addParameterData(static_cast<ParamID>(index), queue_index))
      queue->addPoint(0, plug->get_param(index)->get_normalized(), point_index);
  }
}
