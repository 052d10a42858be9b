/*
 * Holds a plug-in's parameters and carries each change to them from the editor, the host, a preset
 * or a saved state. A change follows one path: take the lock, store the value, then call
 * on_param_change so the plug-in can follow. The lock is recursive because these methods call one
 * another while holding it. Presets and saved states share one value format, so both are applied
 * by UnserializeParams.
 */
#include "framework/IPlugBase.h"

#include "framework/IGraphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
  std::atomic<void*> module_handle{nullptr};

  void append_le_double(IPlugBase::ByteChunk& chunk, double value)
  {
    // Shifting fixes the byte order whatever the machine's own: 1.0 is stored as six zero bytes,
    // then F0 and 3F.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for(int byte = 0; byte < 8; ++byte)
      chunk.push_back(static_cast<uint8_t>(bits >> (8 * byte)));
  }

  double read_le_double(const uint8_t* bytes)
  {
    // Reads 8 bytes unconditionally; the caller checks that they are there.
    uint64_t bits = 0;
    for(int byte = 0; byte < 8; ++byte)
      bits |= static_cast<uint64_t>(bytes[byte]) << (8 * byte);
    return std::bit_cast<double>(bits);
  }
}

IPlugBase::IPlugBase(const IPlugIdentity& new_identity)
  : identity(new_identity)
  , params(static_cast<size_t>(new_identity.n_params > 0 ? new_identity.n_params : 0))
  , presets(static_cast<size_t>(new_identity.n_presets > 0 ? new_identity.n_presets : 0))
{
  parse_channel_io(identity.channel_io);
}

// Defined here, where IGraphics is a complete type, because the unique_ptr member has to delete
// it.
IPlugBase::~IPlugBase() = default;

std::unique_ptr<IGraphics> IPlugBase::make_graphics()
{
  return nullptr;
}

void IPlugBase::attach_graphics(std::unique_ptr<IGraphics> new_graphics)
{
  graphics = std::move(new_graphics);
  if(graphics != nullptr)
    graphics->sync_from_params();
}

void IPlugBase::begin_edit(int index)
{
  if(edit_host != nullptr && get_param(index) != nullptr)
    edit_host->begin_edit(index);
}

void IPlugBase::edit_param(int index, double normalized)
{
  Guard guard(lock);
  IParam* param = get_param(index);
  if(param == nullptr)
    return;
  param->set_normalized(normalized);
  // The host gets the number as passed in, not the rounded value the parameter now holds, and is
  // called with the lock held. Only this path reports to the host; the two set_param methods do
  // not.
  if(edit_host != nullptr)
    edit_host->perform_edit(index, normalized);
  on_param_change(index);
}

void IPlugBase::end_edit(int index)
{
  if(edit_host != nullptr && get_param(index) != nullptr)
    edit_host->end_edit(index);
}

void IPlugBase::set_module_handle(void* handle)
{
  module_handle.store(handle);
}

void* IPlugBase::get_module_handle()
{
  return module_handle.load();
}

void IPlugBase::parse_channel_io(const std::string& text)
{
  int max_inputs = 0;
  int max_outputs = 0;
  const char* cursor = text.c_str();
  // Each pair between spaces becomes one configuration, and the channel counts are the largest of
  // each side: "2-2 4-2" gives 4 inputs and 2 outputs. Text without a pair leaves the table empty
  // and both counts 0.
  while(true)
  {
    int inputs = 0;
    int outputs = 0;
    if(std::sscanf(cursor, "%d-%d", &inputs, &outputs) == 2)
    {
      channel_configs.emplace_back(inputs, outputs);
      max_inputs = std::max(max_inputs, inputs);
      max_outputs = std::max(max_outputs, outputs);
    }
    const char* space = std::strchr(cursor, ' ');
    if(space == nullptr)
      break;
    cursor = space + 1;
  }
  // Connections are kept as one bit per channel in 64-bit words, so a wider plug-in could not be
  // represented.
  if(max_inputs > max_channels || max_outputs > max_channels)
    throw std::invalid_argument("A plug-in has at most 64 channels each way");
  in_channels = max_inputs;
  out_channels = max_outputs;
}

IParam* IPlugBase::get_param(int index)
{
  if(index < 0 || index >= n_params())
    return nullptr;
  return &params[static_cast<size_t>(index)];
}

const IParam* IPlugBase::get_param(int index) const
{
  if(index < 0 || index >= n_params())
    return nullptr;
  return &params[static_cast<size_t>(index)];
}

void IPlugBase::set_param_normalized_and_notify(int index, double normalized)
{
  Guard guard(lock);
  IParam* param = get_param(index);
  if(param == nullptr)
    return;
  param->set_normalized(normalized);
  on_param_change(index);
}

void IPlugBase::set_param_plain_and_notify(int index, double plain)
{
  Guard guard(lock);
  IParam* param = get_param(index);
  if(param == nullptr)
    return;
  // set stores whatever it is given, so from_plain must round and limit first.
  param->set(param->from_plain(plain));
  on_param_change(index);
}

bool IPlugBase::make_preset(const char* name, const std::vector<double>& values)
{
  // Values are taken in parameter order and their number is not checked. With fewer values than
  // parameters, restoring leaves the remaining parameters as they are.
  for(Preset& preset : presets)
  {
    if(preset.made)
      continue;
    preset.name = name != nullptr ? name : "";
    preset.chunk.clear();
    for(double value : values)
      append_le_double(preset.chunk, value);
    preset.made = true;
    return true;
  }
  return false;
}

bool IPlugBase::restore_preset(int index)
{
  if(index < 0 || index >= n_presets())
    return false;
  Guard guard(lock);
  // A slot never made has an empty chunk, so the answer is 0 and the current preset stays.
  // on_param_change has still run for each parameter by then.
  if(UnserializeParams(presets[static_cast<size_t>(index)].chunk, 0) <= 0)
    return false;
  current_preset.store(index, std::memory_order_relaxed);
  return true;
}

const char* IPlugBase::get_preset_name(int index) const
{
  if(index < 0 || index >= n_presets())
    return "";
  return presets[static_cast<size_t>(index)].name.c_str();
}

bool IPlugBase::SerializeParams(ByteChunk& chunk)
{
  Guard guard(lock);
  // Appends, so whatever the chunk already holds stays in front.
  for(const IParam& param : params)
    append_le_double(chunk, param.get());
  return !chunk.empty();
}

int IPlugBase::UnserializeParams(const ByteChunk& chunk, int position)
{
  Guard guard(lock);
  const int64_t size = static_cast<int64_t>(chunk.size());
  // In 64 bits, so that adding 8 cannot overflow for a position near int's limit.
  int64_t cursor = position;
  for(IParam& param : params)
  {
    // A value the chunk holds only in part (or not at all) is not read: the parameter keeps
    // its current value, as it does for a stored value that is not finite.
    if(cursor < 0 || cursor + 8 > size)
      continue;
    const double value = read_le_double(chunk.data() + cursor);
    // Advances before the finite test, so a rejected value still uses up its 8 bytes and the next
    // parameter reads its own.
    cursor += 8;
    if(std::isfinite(value))
      param.set(param.clamp(value));
  }
  // A second loop, so that the plug-in sees the complete new set at the first call, not a mix of
  // old and new values.
  for(int index = 0; index < n_params(); ++index)
    on_param_change(index);
  // With 3 parameters and 20 bytes from position 0, two values are read, the third parameter is
  // kept and the answer is 16.
  return static_cast<int>(cursor);
}

IPlugBase::ByteChunk IPlugBase::get_state()
{
  Guard guard(lock);
  ByteChunk state;
  SerializeParams(state);
  const auto word = static_cast<uint32_t>(is_bypassed() ? 1 : 0);
  for(int byte = 0; byte < 4; ++byte)
    state.push_back(static_cast<uint8_t>(word >> (8 * byte)));
  return state;
}

bool IPlugBase::set_state(const uint8_t* bytes, size_t size)
{
  Guard guard(lock);
  const size_t values = 8 * params.size();
  // Cut before the bypass word. With 3 parameters the values take 24 bytes and a full state 28; 26
  // bytes still set all three values, yet the answer is false.
  const ByteChunk chunk(bytes, bytes + std::min(size, values));
  UnserializeParams(chunk, 0);
  if(size < values + 4)
    return false;
  set_bypass_word(bytes + values);
  return true;
}

void IPlugBase::set_bypass_word(const uint8_t* word)
{
  uint32_t bits = 0;
  for(int byte = 0; byte < 4; ++byte)
    bits |= static_cast<uint32_t>(word[byte]) << (8 * byte);
  set_bypassed(bits != 0);
}

bool IPlugBase::LegalIO(int inputs, int outputs) const
{
  for(const auto& [config_inputs, config_outputs] : channel_configs)
  {
    // Both counts must match within the same pair: with "2-2 4-2", 4 inputs and any outputs pass,
    // while 2 inputs and 4 outputs do not.
    if((inputs < 0 || inputs == config_inputs) && (outputs < 0 || outputs == config_outputs))
      return true;
  }
  return false;
}

