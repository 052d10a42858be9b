// IEditController: parameters as the host sees them, and the state.
#include "host/IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/DravelinIds.h"
#include "host/HostCall.h"
#include "host/Strings.h"
#include "pluginterfaces/base/ibstream.h"
#include "public.sdk/source/vst/vstparameters.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using HostCall::guarded;
using HostCall::tchars;

namespace
{
  /// What the SDK's parameter objects may convert: a finite normalized value in [0, 1].
  ParamValue bounded_normalized(ParamValue normalized)
  {
    return std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
  }

  /// The plain value a host's text names: one of the display texts, else a finite number leading the
  /// text (a unit may follow it).
  bool plain_from_text(const IParam& param, const std::string& text, double& plain)
  {
    for(const auto& [value, display_text] : param.get_display_texts())
    {
      if(!display_text.empty() && text == display_text)
      {
        plain = value;
        return true;
      }
    }
    const char* start = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    if(end == start || !std::isfinite(number))
      return false;
    plain = number;
    return true;
  }

  /// The SDK's objects take the default linearly, and a list's as its first entry: a host's reset to
  /// default must give the declared default through the parameter's shape.
  void register_default(Parameter& registered, const IParam& param)
  {
    const ParamValue normalized = param.to_normalized(param.get_default());
    registered.getInfo().defaultNormalizedValue = normalized;
    registered.setNormalized(normalized);
  }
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
      register_default(*list, param);
      parameters.addParameter(list);
    }
    else
    {
      auto* range = new RangeParameter(tchars(title), id, tchars(units), param.get_min(), param.get_max(),
                                       param.get_default(), 0, flags, kRootUnitId);
      range->setPrecision(param.get_display_precision());
      register_default(*range, param);
      parameters.addParameter(range);
    }
  }
}

// ---- IEditController ----

tresult IPlugVST3::controller_get_state(IBStream* state)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(state == nullptr)
      return kInvalidArgument;
    // Hosts read the state as they build their copy of the values (Ardour, JUCE): the place to learn the
    // first preset's values.
    serve_restart_request();
    if(plug->n_params() == 0)
      return kResultFalse;
    const IPlugBase::ByteChunk bytes = plug->get_state();
    state->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
    return kResultOk;
  });
}

tresult IPlugVST3::controller_set_state(IBStream* state)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    if(state == nullptr)
      return kInvalidArgument;
    tresult answer = kResultOk;
    {
      IPlugBase::Guard guard(plug->get_lock());
      sync.state_set();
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
        plug->set_bypass_word(bypass_word);
    }
    // The host that set the state reads the values back itself (Ardour, JUCE).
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
    if(param_in_range(id))
    {
      const IParam& param = *plug->get_param(static_cast<int>(id));
      double plain = 0.0;
      if(!plain_from_text(param, Strings::to_utf8(string, 128), plain))
        return kResultFalse;
      normalized = param.to_normalized(plain);
      return kResultOk;
    }
    ParamValue parsed = 0.0;
    const tresult result = ControllerFace::getParamValueByString(id, string, parsed);
    if(result != kResultOk || !std::isfinite(parsed))
      return kResultFalse;
    normalized = std::clamp(parsed, 0.0, 1.0);
    return kResultOk;
  });
}

// The same conversion as the values themselves take (set_normalized), so a host shows and automates
// what the plug-in holds; the SDK's objects would answer linearly.
ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue normalized)
{
  return guarded<ParamValue>(0.0, [&]() -> ParamValue {
    if(param_in_range(id))
      return plug->get_param(static_cast<int>(id))->from_normalized(normalized);
    return ControllerFace::normalizedParamToPlain(id, bounded_normalized(normalized));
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
    if(std::isnan(value))
      return kResultFalse;
    if(id == DravelinIds::bypass_param_id)
    {
      plug->set_bypassed(value > 0.5);
      return kResultOk;
    }
    if(id == DravelinIds::preset_param_id)
    {
      // A host's preset menu. The host learns the values as edits, from inside this call: anything it
      // queues afterwards comes after them.
      const int index = preset_index(value);
      if(index < 0)
        return kResultFalse;
      if(sync.controller_chose(index) == HostSync::Choice::host_copy)
      {
        // A block loaded it already and reported the values; hosts that ignore reports learn them here.
        tell_values([&](int param, double normalized) { return sync.holds_block_preset_value(param, normalized); });
        return kResultOk;
      }
      std::vector<double> before(static_cast<size_t>(plug->n_params()));
      {
        IPlugBase::Guard guard(plug->get_lock());
        for(int param = 0; param < plug->n_params(); ++param)
          before[static_cast<size_t>(param)] = plug->get_param(param)->get_normalized();
        if(!plug->restore_preset(index))
          return kResultFalse;
      }
      tell_values([&](int param, double normalized) { return normalized != before[static_cast<size_t>(param)]; });
      return kResultOk;
    }
    if(!param_in_range(id))
      return kResultFalse;
    plug->get_param(static_cast<int>(id))->set_normalized(value);
    sync.host_edited_through_controller();
    return kResultOk;
  });
}

template<class Keep>
void IPlugVST3::tell_values(Keep&& keep)
{
  const IPtr<IComponentHandler> handler = component_handler();
  if(!handler)
    return;
  std::vector<std::pair<ParamID, double>> values;
  {
    IPlugBase::Guard guard(plug->get_lock());
    for(int param = 0; param < plug->n_params(); ++param)
    {
      const double normalized = plug->get_param(param)->get_normalized();
      if(keep(param, normalized))
        values.emplace_back(static_cast<ParamID>(param), normalized);
    }
  }
  // Outside the lock: a host may process a block, or call back, from its handler.
  for(const auto& [id, normalized] : values)
    handler->performEdit(id, normalized);
}

int IPlugVST3::preset_index(ParamValue value) const
{
  // Truncated toward zero, the top of the range selecting the last preset: hosts that step through
  // the presets as index / (count - 1) reach every one of them, as do those using index / count.
  const int presets = plug->n_presets();
  if(presets <= 0 || !(value >= 0.0))
    return -1;
  return static_cast<int>(std::min(std::trunc(value * presets), static_cast<double>(presets - 1)));
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  return guarded<tresult>(kInternalError, [&]() -> tresult {
    // A pending request waits for the host's next call: hosts install their handler before they read
    // the parameters, and would take a request now for nothing.
    std::lock_guard<std::mutex> guard(host_lock);
    return ControllerFace::setComponentHandler(handler);
  });
}
