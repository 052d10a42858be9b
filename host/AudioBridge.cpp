/*
 * Carries one process call's audio through steps in a fixed order: the host's buses are mapped to
 * plug-in channels once, then each slice is read, computed and written back, and silence is judged
 * last, on the finished output. The steps share members rather than arguments: the mapping fills
 * the host arrays, output_places and frames_in_call that the later steps read, and a bypassed
 * slice is copied from the plug_inputs just prepared for it. resize must have set a positive block
 * beforehand, because the slice loop advances by it.
 */
#include "host/AudioBridge.h"

#include <algorithm>
#include <type_traits>

#include "framework/IPlugBase.h"
#include "host/SampleConversionLoops.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
  template<class Sample>
  Sample** channel_arrays(AudioBusBuffers& bus)
  {
    // The two branches return different pointer types, so the choice has to be made at compile
    // time; a plain if would not compile.
    if constexpr(std::is_same_v<Sample, double>)
      return bus.channelBuffers64;
    else
      return bus.channelBuffers32;
  }
}

AudioBridge::AudioBridge(int in_channels, int out_channels)
{
  const auto ins = static_cast<size_t>(in_channels);
  const auto outs = static_cast<size_t>(out_channels);
  input_scratch.resize(ins);
  output_scratch.resize(outs);
  host32.inputs.assign(ins, nullptr);
  host32.outputs.assign(outs, nullptr);
  host64.inputs.assign(ins, nullptr);
  host64.outputs.assign(outs, nullptr);
  output_places.assign(outs, {-1, 0});
  plug_inputs.assign(ins, nullptr);
  plug_outputs.assign(outs, nullptr);
}

bool AudioBridge::resize(int max_block)
{
  // An unchanged size leaves the scratch contents as they are; they are zeroed only when the size
  // changes.
  if(max_block == block)
    return false;
  const auto size = static_cast<size_t>(max_block);
  for(auto& scratch : input_scratch)
    scratch.assign(size, 0.0);
  for(size_t c = 0; c < output_scratch.size(); ++c)
  {
    output_scratch[c].assign(size, 0.0);
    // assign may move the vector's storage, so the pointer handed to the plug-in is taken again
    // after it.
    plug_outputs[c] = output_scratch[c].data();
  }
  silence.assign(size, 0.0);
  block = max_block;
  return true;
}

template<class Sample>
AudioBridge::HostArrays<Sample>& AudioBridge::host()
{
  if constexpr(std::is_same_v<Sample, double>)
    return host64;
  else
    return host32;
}

template<class Sample>
void AudioBridge::map(ProcessData& data, const BusList& output_buses, IPlugBase& plug)
{
  HostArrays<Sample>& arrays = host<Sample>();
  const int n_in = plug.n_in_channels();
  const int n_out = plug.n_out_channels();
  // The whole call's length, not a slice's: mark_silence tests each channel from its first sample
  // to its last.
  frames_in_call = data.numSamples;
  // The connections as bits, handed to the plug-in at once; the arrays through locals, which the stores
  // into them cannot change.
  uint64 in_connected = 0, out_connected = 0;
  const Sample** ins = arrays.inputs.data();
  Sample** outs = arrays.outputs.data();
  std::pair<int32, int32>* places = output_places.data();

  // Only the first input bus is read. With no bus or no channel arrays, available is 0 and every
  // input becomes null; a mono bus feeding two inputs fills channel 0 and leaves channel 1 null
  // without reading past the bus's arrays.
  Sample** channels = data.numInputs > 0 && data.inputs != nullptr ? channel_arrays<Sample>(data.inputs[0]) : nullptr;
  const int32 available = channels != nullptr ? data.inputs[0].numChannels : 0;
  for(int channel = 0; channel < n_in; ++channel)
  {
    const Sample* array = channel < available ? channels[channel] : nullptr;
    ins[channel] = array;
    in_connected |= uint64{array != nullptr} << channel;
  }

  // Counts plug-in channels across all buses: two stereo buses take 0-1 and 2-3. An inactive bus
  // still uses up its numbers, with null arrays, so the buses after it keep their channels.
  int next = 0;
  for(int32 b = 0; b < data.numOutputs && next < n_out; ++b)
  {
    AudioBusBuffers& bus = data.outputs[b];
    // Cleared first because mark_silence only ever adds bits.
    bus.silenceFlags = 0;
    const bool active = static_cast<size_t>(b) < output_buses.size() && output_buses[static_cast<size_t>(b)]->isActive();
    Sample** written = active ? channel_arrays<Sample>(bus) : nullptr;
    for(int32 c = 0; c < bus.numChannels && next < n_out; ++c, ++next)
    {
      Sample* array = written != nullptr ? written[c] : nullptr;
      outs[next] = array;
      places[next] = {b, c};
      out_connected |= uint64{array != nullptr} << next;
    }
  }
  // Channels beyond the host's buses are reset too, or they would keep the pointers of an earlier
  // call.
  for(; next < n_out; ++next)
  {
    outs[next] = nullptr;
    places[next] = {-1, 0};
  }
  plug.set_channels_connected(in_connected, out_connected);
}

template<class Sample>
const double* const* AudioBridge::inputs(int32 start, int32 frames, IPlugBase& plug)
{
  const HostArrays<Sample>& arrays = host<Sample>();
  // 32-bit channels are widened two at a time: two streams of the host's samples in flight at once cost
  // less than one after the other.
  const Sample* waiting = nullptr;
  double* waiting_scratch = nullptr;
  // Only 32-bit samples are known to be bounded, once tested; silence is.
  bool finite = std::is_same_v<Sample, float>;
  const uint64 read = plug.read_inputs();
  for(size_t c = 0; c < plug_inputs.size(); ++c)
  {
    const Sample* array = arrays.inputs[c];
    // Silence is handed out without adding start: it holds zeros for a full block, and no slice is
    // longer than that.
    if(array == nullptr || (read >> c & 1) == 0)
      plug_inputs[c] = silence.data();
    else if constexpr(std::is_same_v<Sample, double>)
      plug_inputs[c] = array + start;
    else
    {
      double* scratch = input_scratch[c].data();
      plug_inputs[c] = scratch;
      // The first channel of a pair only waits. With channels 0, 1 and 2 all read, 1 triggers the
      // widening of 0 and 1, and 2 is still waiting when the loop ends.
      if(waiting == nullptr)
      {
        waiting = array + start;
        waiting_scratch = scratch;
      }
      else
      {
        finite &= conversion.widen(waiting, array + start, waiting_scratch, scratch, frames);
        waiting = nullptr;
      }
    }
  }
  if constexpr(std::is_same_v<Sample, float>)
  {
    // An odd channel out is paired with itself, both halves writing the same values to the same
    // scratch array.
    if(waiting != nullptr)
      finite &= conversion.widen(waiting, waiting, waiting_scratch, waiting_scratch, frames);
  }
  plug.set_inputs_finite_floats(finite);
  return plug_inputs.data();
}

const double* const* AudioBridge::bypass(int32 frames)
{
  // Relies on inputs() having run for this slice. Copying into the plug-in's own outputs, rather
  // than straight to the host, finishes reading every input before write() touches an array that
  // may be shared.
  double* const* outs = outputs();
  for(size_t c = 0; c < plug_outputs.size(); ++c)
  {
    if(c < plug_inputs.size())
      std::copy_n(plug_inputs[c], frames, outs[c]);
    else
      std::fill_n(outs[c], frames, 0.0);
  }
  return outs;
}

template<class Sample>
void AudioBridge::write(const double* const* results, int32 start, int32 frames)
{
  const HostArrays<Sample>& arrays = host<Sample>();
  // 32-bit channels are narrowed two at a time, as they were widened.
  const double* waiting_result = nullptr;
  float* waiting_out = nullptr;
  for(size_t c = 0; c < arrays.outputs.size(); ++c)
  {
    Sample* array = arrays.outputs[c];
    if(array == nullptr)
      continue;
    if constexpr(std::is_same_v<Sample, double>)
      std::copy_n(results[c], frames, array + start);
    else if(waiting_out == nullptr)
    {
      waiting_result = results[c];
      waiting_out = array + start;
    }
    else
    {
      conversion.narrow(waiting_result, results[c], waiting_out, array + start, frames);
      waiting_out = nullptr;
    }
  }
  // The unpaired last channel, with null for the missing half. In the 64-bit case nothing ever
  // waits, so this does nothing.
  if(waiting_out != nullptr)
    conversion.narrow(waiting_result, nullptr, waiting_out, nullptr, frames);
}

template<class Sample>
void AudioBridge::mark_silence(ProcessData& data)
{
  const HostArrays<Sample>& arrays = host<Sample>();
  for(size_t c = 0; c < arrays.outputs.size(); ++c)
  {
    const Sample* array = arrays.outputs[c];
    const auto [bus, channel] = output_places[c];
    // silenceFlags has 64 bits per bus, so a channel from 64 up cannot be flagged. The bit is the
    // channel's number within its bus: channel 1 of bus 1 sets the value 2 in that bus's flags.
    if(array == nullptr || bus < 0 || channel >= 64)
      continue;
    // Either zero counts: hosts skip a silent channel, and -0 plays as 0. The first sample alone settles
    // most channels that sound.
    if(array[0] != 0)
      continue;
    bool silent;
    if constexpr(std::is_same_v<Sample, double>)
      silent = SampleConversion::Loops::silent<Sonel::Math::Vectors::PairBits>(array, frames_in_call);
    else
      silent = conversion.silent(array, frames_in_call);
    if(silent)
      data.outputs[bus].silenceFlags |= uint64{1} << channel;
  }
}

template<class Sample>
void AudioBridge::process(ProcessData& data, const BusList& output_buses, IPlugBase& plug)
{
  map<Sample>(data, output_buses, plug);
  // With a block of 512, a call of 1200 samples runs as slices of 512, 512 and 176.
  for(int32 start = 0; start < data.numSamples; start += block)
  {
    const int32 frames = std::min(block, data.numSamples - start);
    const double* const* ins = inputs<Sample>(start, frames, plug);
    const double* const* results = plug.is_bypassed() ? bypass(frames) : plug.process_block_lending(ins, outputs(), frames);
    write<Sample>(results, start, frames);
  }
  mark_silence<Sample>(data);
}

// The template's body is visible only here, so other sources can link to just these two sample
// types.
template void AudioBridge::process<float>(ProcessData&, const BusList&, IPlugBase&);
template void AudioBridge::process<double>(ProcessData&, const BusList&, IPlugBase&);
