#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/IParam.h"

class IGraphics;

/// Where the editor's edits go beyond the plug-in: the host wrapper tells its host.
class IEditHost
{
public:
  virtual ~IEditHost() = default;
  virtual void begin_edit(int index) = 0;
  virtual void perform_edit(int index, double normalized) = 0;
  virtual void end_edit(int index) = 0;
};

/// Fixed identity of a plug-in, handed to the framework by the plug-in class.
struct IPlugIdentity
{
  std::string effect_name;
  std::string product_name;
  std::string manufacturer_name;
  std::string manufacturer_url;
  std::string manufacturer_email;
  int32_t vendor_version = 0;  // 0xMMMMmmrr
  int32_t unique_id = 0;        // four characters, the first in the highest byte
  int32_t manufacturer_id = 0;  // likewise
  std::string categories;  // the kind of effect as hosts file it, "Fx|Dynamics"
  std::string channel_io;  // "2-2 4-2"
  int n_params = 0;
  int n_presets = 0;
  int latency = 0;
  int tail = 0;
  bool is_instrument = false;
};

/// Host-neutral base of a plug-in: parameters, presets and their chunks, channel tables,
/// sampling rate, bypass, and the one recursive lock that serialises everything touching the graph.
/// A host wrapper (the VST 3 layer) drives it; the plug-in class overrides the four hooks.
class IPlugBase
{
public:
  using ByteChunk = std::vector<uint8_t>;
  using Lock = std::recursive_mutex;
  using Guard = std::lock_guard<std::recursive_mutex>;

  explicit IPlugBase(const IPlugIdentity& identity);
  virtual ~IPlugBase();

  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // The plug-in's hooks, called under the lock.
  virtual void reset() {}
  virtual void on_param_change(int index) { (void)index; }
  /// inputs: n_in_channels() arrays, outputs: n_out_channels() arrays, each `frames` long.
  virtual void process_block(const double* const* inputs, double* const* outputs, int frames) = 0;
  /// process_block for a caller that only reads the block's outputs: the plug-in may leave `outputs`
  /// unwritten and answer arrays of its own that hold them, valid until its next block or reset.
  virtual const double* const* process_block_lending(const double* const* inputs, double* const* outputs, int frames)
  {
    process_block(inputs, outputs, frames);
    return outputs;
  }
  /// Whether every input sample of the next blocks is a finite 32-bit sample, from a host layer that
  /// tested them (never told: they may be anything).
  virtual void set_inputs_finite_floats(bool finite) { (void)finite; }
  /// The input channels the next block reads, channel c as bit c (one question per block); the framework
  /// need not prepare the others.
  virtual uint64_t read_inputs() const { return ~uint64_t{0}; }

  const IPlugIdentity& get_identity() const { return identity; }
  Lock& get_lock() { return lock; }

  // Parameters.
  int n_params() const { return static_cast<int>(params.size()); }
  IParam* get_param(int index);
  const IParam* get_param(int index) const;
  /// A host or editor change of one parameter: set_normalized, then on_param_change, under the lock.
  void set_param_normalized_and_notify(int index, double normalized);
  /// The same for a host that speaks plain values (IParam::from_plain).
  void set_param_plain_and_notify(int index, double plain);

  // Presets (chunks of one little-endian double per parameter, in index order).
  /// Fills the first slot not yet made.
  bool make_preset(const char* name, const std::vector<double>& values);
  bool restore_preset(int index);
  int n_presets() const { return static_cast<int>(presets.size()); }
  /// The preset's name; an empty string for an index outside the slots.
  const char* get_preset_name(int index) const;
  int get_current_preset() const { return current_preset.load(std::memory_order_relaxed); }

  // State chunks.
  bool SerializeParams(ByteChunk& chunk);
  /// Applies one value per parameter from `chunk` at `position` and answers the position after them.
  /// A value the chunk does not hold whole, or that is not finite, keeps the parameter's current value;
  /// the answer is the position after the last value the chunk held whole.
  int UnserializeParams(const ByteChunk& chunk, int position);
  /// The saved state: SerializeParams' values, then the bypass word (32-bit little-endian, 1 or 0).
  ByteChunk get_state();
  /// Applies a saved state of `size` bytes: the values through UnserializeParams (one the bytes do not
  /// hold whole keeps its value), then the bypass, any non-zero word meaning on. Answers false, the
  /// bypass unchanged, when the bytes end before the word.
  bool set_state(const uint8_t* bytes, size_t size);
  /// The bypass from a saved state's 4-byte word.
  void set_bypass_word(const uint8_t* word);

  // Channel tables.
  /// True when some declared channel pair matches; a negative count is a wildcard.
  bool LegalIO(int inputs, int outputs) const;
  const std::vector<std::pair<int, int>>& get_channel_configs() const { return channel_configs; }
  /// Channels each way: at most 64, a host's silence flags' width (more fail the constructor).
  static constexpr int max_channels = 64;
  int n_in_channels() const { return in_channels; }
  int n_out_channels() const { return out_channels; }
  // Inline: the host layer sets them and the plug-in reads them every block. A bit per channel, channel c
  // as bit c, so that a host layer hands over a call's connections at once.
  bool is_in_channel_connected(int channel) const
  {
    return channel >= 0 && channel < in_channels && (in_connected >> channel & 1) != 0;
  }
  bool is_out_channel_connected(int channel) const
  {
    return channel >= 0 && channel < out_channels && (out_connected >> channel & 1) != 0;
  }
  void set_in_channel_connected(int channel, bool connected)
  {
    if(channel >= 0 && channel < in_channels)
      in_connected = (in_connected & ~(uint64_t{1} << channel)) | uint64_t{connected} << channel;
  }
  void set_out_channel_connected(int channel, bool connected)
  {
    if(channel >= 0 && channel < out_channels)
      out_connected = (out_connected & ~(uint64_t{1} << channel)) | uint64_t{connected} << channel;
  }
  /// Every channel's connection at once, as bits (those beyond the channels are ignored).
  void set_channels_connected(uint64_t inputs, uint64_t outputs)
  {
    in_connected = inputs & channel_bits(in_channels);
    out_connected = outputs & channel_bits(out_channels);
  }

  // Processing settings.
  double get_sample_rate() const { return sample_rate; }
  void set_sample_rate(double rate) { sample_rate = rate; }
  int get_block_size() const { return block_size; }
  void set_block_size(int size) { block_size = size; }
  int get_latency() const { return identity.latency; }
  int get_tail() const { return identity.tail; }
  /// Offline rendering: blocks may wait for background work so renders are repeatable.
  bool is_offline() const { return offline; }
  void set_offline(bool on) { offline = on; }
  bool is_bypassed() const { return bypassed.load(std::memory_order_relaxed); }
  void set_bypassed(bool on) { bypassed.store(on, std::memory_order_relaxed); }
  const std::string& get_host_name() const { return host_name; }
  void set_host_name(const std::string& name) { host_name = name; }

  // The editor.
  /// A new editor of the plug-in, for one more view of it (any number may be open at once, each with
  /// its own controls and edits); null when the plug-in has none.
  virtual std::unique_ptr<IGraphics> make_graphics();
  /// Whether the controls of parameter `index` are grayed out (it has no effect now); no answer leaves
  /// the controls as they are. Every editor asks whenever it syncs its controls.
  virtual std::optional<bool> is_param_grayed(int index) const
  {
    (void)index;
    return std::nullopt;
  }
  /// Takes the editor and sets every control from its parameter's value.
  void attach_graphics(std::unique_ptr<IGraphics> graphics);
  IGraphics* get_graphics() { return graphics.get(); }
  const IGraphics* get_graphics() const { return graphics.get(); }
  void set_edit_host(IEditHost* host) { edit_host = host; }
  // An edit from the editor: begin, any number of changes, end. A change takes the lock, sets the
  // parameter from the normalized value, tells the host and calls on_param_change.
  void begin_edit(int index);
  void edit_param(int index, double normalized);
  void end_edit(int index);
  /// Module handle handed to the editors for their resources (set by the host layer).
  static void set_module_handle(void* handle);
  static void* get_module_handle();

private:
  struct Preset
  {
    std::string name = "empty";
    bool made = false;
    ByteChunk chunk;
  };

  void parse_channel_io(const std::string& text);

  IPlugIdentity identity;
  Lock lock;
  std::vector<IParam> params;
  std::vector<Preset> presets;
  // Read by hosts without the lock, like parameter values.
  std::atomic<int> current_preset{0};
  std::vector<std::pair<int, int>> channel_configs;
  int in_channels = 0;
  int out_channels = 0;
  uint64_t in_connected = 0;
  uint64_t out_connected = 0;
  static uint64_t channel_bits(int channels) { return channels >= 64 ? ~uint64_t{0} : (uint64_t{1} << channels) - 1; }
  double sample_rate = 44100.0;
  int block_size = 0;
  bool offline = false;
  std::atomic<bool> bypassed{false};
  std::string host_name;
  IEditHost* edit_host = nullptr;
  // Declared last, so destroyed first: its controls refer to the parameters.
  std::unique_ptr<IGraphics> graphics;
};
