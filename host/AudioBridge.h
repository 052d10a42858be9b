// The audio of one process call between the host's buses and the plug-in's double arrays.
#pragma once

#include <vector>

#include "host/SampleConversion.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"

class IPlugBase;

/// Maps a call's buses onto the plug-in's channels, hands out each slice's inputs (the host's 64-bit
/// arrays, or 32-bit ones widened into scratch arrays) and writes the plug-in's results back, narrowed
/// where needed. Blocks longer than the announced maximum are cut into slices that fit the scratch
/// arrays. Sized at setupProcessing; a call allocates nothing.
class AudioBridge
{
public:
  AudioBridge(int in_channels, int out_channels);

  /// Scratch arrays of `max_block` samples (zeroed); answers false when the size was already that.
  bool resize(int max_block);
  int max_block() const { return block; }

  /// The audio of a call in the host's sample type: its channels mapped, each slice's inputs computed by
  /// `plug` (or passed through while it is bypassed) and written back, then the silence flags. One
  /// function over the steps below, so that the compiler lays them out as one.
  template<class Sample>
  void process(Steinberg::Vst::ProcessData& data, const Steinberg::Vst::BusList& output_buses, IPlugBase& plug);

private:
  /// The call's channels: the first input bus's, except those without an array; the output buses in
  /// order, a channel written only when its bus is active and has an array. Marks them in `plug`.
  template<class Sample>
  void map(Steinberg::Vst::ProcessData& data, const Steinberg::Vst::BusList& output_buses, IPlugBase& plug);
  /// The plug-in's inputs for the slice of `frames` at `start` (silence for channels it does not read).
  template<class Sample>
  const double* const* inputs(Steinberg::int32 start, Steinberg::int32 frames, IPlugBase& plug);
  /// Where the plug-in computes the slice's outputs: away from the host's arrays, so a host array that is
  /// also an input stays intact until the whole slice has been read.
  double* const* outputs() { return plug_outputs.data(); }
  /// The bypassed slice: each input channel to the output channel of its number, silence for the rest.
  const double* const* bypass(Steinberg::int32 frames);
  /// Writes the slice's `results` into the host's arrays.
  template<class Sample>
  void write(const double* const* results, Steinberg::int32 start, Steinberg::int32 frames);
  /// After the last slice: the silence flag of every written output channel that is exactly silent.
  template<class Sample>
  void mark_silence(Steinberg::Vst::ProcessData& data);

  /// The host's arrays of the current call, per plug-in channel, in the call's sample type; and where
  /// each output channel sits among the host's buses.
  template<class Sample>
  struct HostArrays
  {
    std::vector<const Sample*> inputs;
    std::vector<Sample*> outputs;
  };
  template<class Sample>
  HostArrays<Sample>& host();

  int block = 0;
  std::vector<std::vector<double>> input_scratch;
  std::vector<std::vector<double>> output_scratch;
  std::vector<double> silence;
  HostArrays<float> host32;
  HostArrays<double> host64;
  std::vector<std::pair<Steinberg::int32, Steinberg::int32>> output_places;  // (bus, channel); bus -1: none
  Steinberg::int32 frames_in_call = 0;
  std::vector<const double*> plug_inputs;
  std::vector<double*> plug_outputs;
  // The conversion of 32-bit channels, chosen once for this processor.
  const SampleConversion::Ways conversion = SampleConversion::widest();
};
