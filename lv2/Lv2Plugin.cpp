/*
 * Runs an IPlugBase plug-in behind LV2's table of C functions. The descriptor stores the plug-in's
 * maker and hands the host that table; instantiate builds an Instance, whose address is the handle
 * the other calls cast back, until cleanup deletes it. The host connects ports, activates, then
 * runs blocks: each run applies moved controls, cuts the block into slices, widens float inputs to
 * double, processes or bypasses, and narrows the results into the host's arrays. State travels as
 * one chunk of bytes under a key derived from the plug-in's identity.
 */
#include "lv2/Lv2Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "framework/IParam.h"
#include "host/SampleConversion.h"
#include "lv2/Lv2Features.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "lv2/Lv2Values.h"

namespace
{
  // Set by descriptor() before the host has a table through which to reach instantiate, which
  // calls it.
  Lv2Plugin::Create create_plug = nullptr;

  /// Blocks longer than this (or than the host's announced maximum) are processed in slices.
  constexpr int default_max_block = 4096;

  /// The host's maximum block length, from its options, or 0.
  int announced_max_block(const LV2_Options_Option* options, const LV2_URID_Map& map)
  {
    // Option keys and types are numbers given out by the host's own map, so the names are mapped
    // first and compared as numbers.
    const LV2_URID max_length = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID int_type = map.map(map.handle, LV2_ATOM__Int);
    for(; options != nullptr && options->key != 0; ++options)
    {
      // Type and size are both checked before the value is read as an int32_t; an option that
      // fails either is passed over.
      if(options->key == max_length && options->type == int_type && options->size == sizeof(int32_t))
        return *static_cast<const int32_t*>(options->value);
    }
    return 0;
  }

  /// One instance: the plug-in, the ports the host connected, and the double arrays the plug-in reads
  /// and writes, sized at instantiation so that run allocates nothing.
  class Instance
  {
  public:
    // Members are initialised in the order they are declared, so plug is filled before ports and
    // state_key read it. The parameter new_plug is empty by then and must not be used.
    Instance(std::unique_ptr<IPlugBase> new_plug, double rate, const LV2_URID_Map& map, int max_block)
      : plug(std::move(new_plug))
      , ports(*plug)
      , max_block(max_block)
      , state_key(map.map(map.handle, Lv2Uris::state(plug->get_identity()).c_str()))
      , chunk_type(map.map(map.handle, LV2_ATOM__Chunk))
    {
      plug->set_sample_rate(rate);
      plug->set_block_size(max_block);
      const auto size = static_cast<size_t>(max_block);
      inputs.assign(static_cast<size_t>(ports.n_inputs), nullptr);
      outputs.assign(static_cast<size_t>(ports.n_outputs), nullptr);
      controls.assign(static_cast<size_t>(ports.n_params), nullptr);
      // NAN equals nothing, itself included, so the first value found on each port counts as
      // moved.
      seen.assign(static_cast<size_t>(ports.n_params), NAN);
      input_scratch.assign(inputs.size(), std::vector<double>(size, 0.0));
      output_scratch.assign(outputs.size(), std::vector<double>(size, 0.0));
      silence.assign(size, 0.0);
      // Each input points at a valid array from the start; run chooses between this shared silence
      // and the channel's own scratch for every slice.
      plug_inputs.assign(inputs.size(), silence.data());
      plug_outputs.assign(outputs.size(), nullptr);
      // The graph learns every value once, as from a host's edit; the ports change them from the first
      // block on.
      for(int index = 0; index < plug->n_params(); ++index)
        plug->set_param_plain_and_notify(index, plug->get_param(index)->get());
    }

    // Ports are told apart by ascending ranges, so the order of the tests matters. If output(0) is
    // 2 and param(0) is 4, port 3 becomes outputs[1]. The pointer is kept, not the data, and null
    // disconnects the port; a number that matches nothing is ignored.
    void connect(uint32_t port, void* data)
    {
      if(port < ports.output(0))
        inputs[port] = static_cast<const float*>(data);
      else if(port < ports.param(0))
        outputs[port - ports.output(0)] = static_cast<float*>(data);
      else if(const int index = ports.param_of(port); index >= 0)
        controls[static_cast<size_t>(index)] = static_cast<const float*>(data);
      else if(port == ports.enabled())
        enabled = static_cast<const float*>(data);
      else if(port == ports.latency())
        latency = static_cast<float*>(data);
      else if(port == ports.freewheel())
        freewheel = static_cast<const float*>(data);
    }

    void activate()
    {
      IPlugBase::Guard guard(plug->get_lock());
      // Sizes the graph's arrays for max_block too: no run allocates, the first included.
      plug->reset();
    }

    void run(uint32_t samples);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle)
    {
      const IPlugBase::ByteChunk state = plug->get_state();
      // The flags tell the host that the bytes may be copied as they are and read on another
      // machine.
      return store(handle, state_key, state.data(), state.size(), chunk_type,
                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
      size_t size = 0;
      uint32_t type = 0;
      uint32_t flags = 0;
      const void* bytes = retrieve(handle, state_key, &size, &type, &flags);
      // A missing or wrongly typed property returns before set_state, leaving the plug-in's
      // present state alone.
      if(bytes == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
      if(type != chunk_type)
        return LV2_STATE_ERR_BAD_TYPE;
      plug->set_state(static_cast<const uint8_t*>(bytes), size);
      return LV2_STATE_SUCCESS;
    }

  private:
    /// Control ports the host moved since the last block reach the plug-in as a host's edit; a port
    /// still holding the float of the parameter's value leaves the value as it is (a restored state
    /// keeps its exact doubles).
    void apply_controls();
    void apply_enabled();

    // Must stay above ports and state_key, whose initialisers read it.
    std::unique_ptr<IPlugBase> plug;
    Lv2Ports ports;
    int max_block;
    LV2_URID state_key;
    LV2_URID chunk_type;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::vector<const float*> controls;
    /// Each control port's value in the last block.
    std::vector<float> seen;
    const float* enabled = nullptr;
    // NAN for the same reason as in seen: the first block applies whatever the port holds.
    float seen_enabled = NAN;
    float* latency = nullptr;
    const float* freewheel = nullptr;
    std::vector<std::vector<double>> input_scratch;
    std::vector<std::vector<double>> output_scratch;
    std::vector<double> silence;
    std::vector<const double*> plug_inputs;
    std::vector<double*> plug_outputs;
    const SampleConversion::Ways conversion = SampleConversion::widest();
  };

  void Instance::apply_controls()
  {
    for(int index = 0; index < ports.n_params; ++index)
    {
      const auto at = static_cast<size_t>(index);
      if(controls[at] == nullptr)
        continue;
      const float value = *controls[at];
      // NaN has to be refused by name: it differs from every seen value and would otherwise pass
      // as a change in each block.
      if(value == seen[at] || std::isnan(value))
        continue;
      seen[at] = value;
      // The stored double is rounded to float for the comparison. With 0.1 stored, the port's 0.1f
      // matches and no edit is made, though the two differ as doubles.
      if(value != static_cast<float>(plug->get_param(index)->get()))
        plug->set_param_plain_and_notify(index, Lv2Values::plain_of(value));
    }
  }

  void Instance::apply_enabled()
  {
    if(enabled == nullptr || *enabled == seen_enabled || std::isnan(*enabled))
      return;
    seen_enabled = *enabled;
    // The port says enabled where the plug-in says bypassed, so the sense is turned round: 0.0
    // bypasses, while 0.5 and 1.0 do not.
    plug->set_bypassed(seen_enabled < 0.5f);
  }

  void Instance::run(uint32_t samples)
  {
    // Held for the whole block, so controls, state flags and all slices are handled under one
    // lock.
    IPlugBase::Guard guard(plug->get_lock());
    apply_controls();
    apply_enabled();
    // Freewheeling (an export) a block waits for the gain tables, as offline VST 3 processing does.
    plug->set_offline(freewheel != nullptr && *freewheel >= 0.5f);
    // Read after the controls and the offline flag, so a change they make to the latency is
    // reported in this same run. A run of zero samples still reaches this point.
    if(latency != nullptr)
      *latency = static_cast<float>(plug->get_latency());
    for(int channel = 0; channel < ports.n_inputs; ++channel)
      plug->set_in_channel_connected(channel, inputs[static_cast<size_t>(channel)] != nullptr);
    for(int channel = 0; channel < ports.n_outputs; ++channel)
      plug->set_out_channel_connected(channel, outputs[static_cast<size_t>(channel)] != nullptr);

    // Capped before the cast, since a larger unsigned count would turn negative as an int32_t.
    const auto total = static_cast<int32_t>(std::min<uint32_t>(samples, INT32_MAX));
    for(int32_t start = 0; start < total; start += max_block)
    {
      // The last slice takes what is left: 10000 samples with a max_block of 4096 give 4096, 4096
      // and 1808.
      const int32_t frames = std::min(max_block, total - start);
      // Inputs widened a pair at a time; one the host left unconnected, or the plug-in does not read,
      // is silence.
      const uint64_t read = plug->read_inputs();
      for(int channel = 0; channel < ports.n_inputs; channel += 2)
      {
        const auto first = static_cast<size_t>(channel);
        const auto second = first + 1;
        // Bit c of read stands for input c: a mask of binary 01 uses input 0 and leaves input 1
        // silent. The bounds test comes first because second may lie past the end when the number
        // of inputs is odd.
        const auto used = [&](size_t c) { return c < inputs.size() && inputs[c] != nullptr && (read >> c & 1) != 0; };
        plug_inputs[first] = used(first) ? input_scratch[first].data() : silence.data();
        if(second < inputs.size())
          plug_inputs[second] = used(second) ? input_scratch[second].data() : silence.data();
        // The pair conversion needs both inputs. A lone one goes through copy_n, which widens each
        // sample as it assigns. The host's arrays are read from start, the scratch arrays are
        // filled from 0.
        if(used(first) && used(second))
          conversion.widen(inputs[first] + start, inputs[second] + start, input_scratch[first].data(),
                           input_scratch[second].data(), frames);
        else if(used(first))
          std::copy_n(inputs[first] + start, frames, input_scratch[first].data());
        else if(used(second))
          std::copy_n(inputs[second] + start, frames, input_scratch[second].data());
      }
      for(size_t channel = 0; channel < plug_outputs.size(); ++channel)
        plug_outputs[channel] = output_scratch[channel].data();

      // Processing returns the arrays that hold its results, which need not be plug_outputs; the
      // narrowing below therefore reads through results alone.
      const double* const* results = plug_outputs.data();
      if(plug->is_bypassed())
      {
        for(size_t channel = 0; channel < plug_outputs.size(); ++channel)
        {
          // Bypass passes each input to the output of the same number and clears the rest: with
          // two inputs and four outputs, outputs 2 and 3 become zero.
          if(channel < plug_inputs.size())
            std::copy_n(plug_inputs[channel], frames, plug_outputs[channel]);
          else
            std::fill_n(plug_outputs[channel], frames, 0.0);
        }
      }
      else
        results = plug->process_block_lending(plug_inputs.data(), plug_outputs.data(), frames);

      // Outputs computed away from the host's arrays (which may be the inputs' own), narrowed a pair at
      // a time.
      for(size_t channel = 0; channel < outputs.size(); channel += 2)
      {
        const size_t second = channel + 1;
        // The offset is added to connected arrays only, so that null stays null for the tests
        // below.
        float* first_out = outputs[channel] != nullptr ? outputs[channel] + start : nullptr;
        float* second_out = second < outputs.size() && outputs[second] != nullptr ? outputs[second] + start : nullptr;
        if(first_out != nullptr && second_out != nullptr)
          conversion.narrow(results[channel], results[second], first_out, second_out, frames);
        else if(first_out != nullptr)
          conversion.narrow(results[channel], nullptr, first_out, nullptr, frames);
        else if(second_out != nullptr)
          conversion.narrow(results[second], nullptr, second_out, nullptr, frames);
      }
    }
  }

  // ---- The descriptor's functions ----

  LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
  {
    const auto* map = static_cast<const LV2_URID_Map*>(Lv2Features::find(features, LV2_URID__map));
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if(map == nullptr || !(rate >= 1.0 && rate <= INT32_MAX))
      return nullptr;
    const auto* options = static_cast<const LV2_Options_Option*>(Lv2Features::find(features, LV2_OPTIONS__options));
    const int announced = announced_max_block(options, *map);
    // An exception must not cross into the host's C code; null tells it that instantiation failed.
    try
    {
      // Plug-ins are made one at a time across the process, as for every host layer.
      static std::mutex instance_lock;
      std::lock_guard<std::mutex> one_at_a_time(instance_lock);
      // A missing, zero or negative maximum becomes the default. The length must be positive,
      // because it sizes the arrays and is the step of the slice loop in run.
      return new Instance(create_plug(), rate, *map, announced > 0 ? announced : default_max_block);
    }
    catch(...)
    {
      return nullptr;
    }
  }

  void connect_port(LV2_Handle handle, uint32_t port, void* data)
  {
    static_cast<Instance*>(handle)->connect(port, data);
  }

  void activate(LV2_Handle handle)
  {
    static_cast<Instance*>(handle)->activate();
  }

  void run(LV2_Handle handle, uint32_t samples)
  {
    static_cast<Instance*>(handle)->run(samples);
  }

  // Nothing to undo: the instance keeps its arrays, and the next activate resets the plug-in.
  void deactivate(LV2_Handle) {}

  void cleanup(LV2_Handle handle)
  {
    // Ends the ownership that instantiate passed to the host as a bare pointer.
    delete static_cast<Instance*>(handle);
  }

  LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                        const LV2_Feature* const*)
  {
    try
    {
      return static_cast<Instance*>(handle)->save(store, state);
    }
    catch(...)
    {
      return LV2_STATE_ERR_UNKNOWN;
    }
  }

  LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                           uint32_t, const LV2_Feature* const*)
  {
    try
    {
      return static_cast<Instance*>(handle)->restore(retrieve, state);
    }
    catch(...)
    {
      return LV2_STATE_ERR_UNKNOWN;
    }
  }

  const void* extension_data(const char* uri)
  {
    // Static because the host uses the table after this call has returned.
    static const LV2_State_Interface state{save, restore};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
  }
}

const LV2_Descriptor* Lv2Plugin::descriptor(Create create, Identity identity)
{
  create_plug = create;
  // Static and made before the descriptor, which keeps a pointer to its characters. Both are built
  // on the first call and reused by later ones, whereas create_plug is set on each call.
  static const std::string uri = Lv2Uris::plugin(identity());
  static const LV2_Descriptor made{uri.c_str(), instantiate, connect_port, activate, run, deactivate, cleanup,
                                   extension_data};
  return &made;
}
