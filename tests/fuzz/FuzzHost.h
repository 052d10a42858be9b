// What the fuzz targets share: reading the fuzzer's bytes, the hostile host objects (streams and
// parameter queues that lie), the checks that must hold after any input, and the reference run that
// a valid state must give again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/hostlib/Vst3Host.h"

namespace Fuzz
{
  using Steinberg::int32;
  using Steinberg::tresult;
  using Vst3Host::ParamID;
  using Vst3Host::ParamValue;

  /// Reads the fuzzer's bytes front to back; past the end every read answers 0, so any input is a
  /// complete one and a seed can be written by hand.
  class Input
  {
  public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    size_t remaining() const { return size - at; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16();
    uint32_t u32();
    double f64();
    /// 0 to n - 1 (n at most 256).
    int below(int n) { return byte() % n; }
    bool flag() { return (byte() & 1) != 0; }
    /// A value as hostile hosts send them: one selector byte picks a special (NaN, infinities, huge,
    /// tiny, just outside [0, 1]...), an ordinary value in [0, 1], or the next 8 bytes as a double.
    double value();
    /// Up to n bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t n);
    /// Copies up to n bytes into `dest`; what the input does not hold stays as it was.
    void copy_to(void* dest, size_t n);

  private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
  };

  /// Reports a broken invariant and aborts, so that libFuzzer keeps the input as a crash.
  [[noreturn]] void fail(const char* what, double detail = 0.0);
  inline void require(bool ok, const char* what, double detail = 0.0)
  {
    if(!ok)
      fail(what, detail);
  }

  Vst3Host::Module& module();
  /// An instance as hosts start one: 4 or 2 inputs, setupProcessing with `setup`, active.
  void start(Vst3Host::Plugin& plugin, int inputs, const Vst3Host::Setup& setup);

  /// The IDs worth aiming at: 0 to 23, Bypass, Preset, the first unknown ID, or any 32-bit value.
  ParamID parameter_id(Input& in);
  bool is_registered(ParamID id);

  /// After any input: every normalized value of a registered parameter is finite and in [0, 1], and
  /// getState writes 196 bytes of finite values and a bypass word of 0 or 1. Answers the state.
  std::vector<uint8_t> check_instance(Vst3Host::Plugin& plugin);
  void check_normalized(ParamValue value, const char* what);
  /// Every point the module reported in its output parameter changes is a normalized value.
  void check_reported(Steinberg::Vst::IParameterChanges& reported);

  /// An IBStream that lies as the input says: reads cut short, counts that are wrong or never written,
  /// failures reported for reads that delivered, successes for reads that did not; writes that fail.
  class LyingStream final : public Steinberg::IBStream
  {
  public:
    LyingStream(Input& in, std::vector<uint8_t> bytes);

    tresult PLUGIN_API read(void* buffer, int32 num_bytes, int32* num_bytes_read) override;
    tresult PLUGIN_API write(void* buffer, int32 num_bytes, int32* num_bytes_written) override;
    tresult PLUGIN_API seek(Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    std::vector<uint8_t> data;
    size_t cursor = 0;
    int count_mode;       // 0 honest, 1 never written, 2 one too many, 3 negative, 4 what was asked
    int result_mode;      // 0 honest, 1 always false, 2 ok even when short, 3 internal error
    size_t chunk;         // most bytes one read delivers; 0: no limit
    bool fail_writes;
  };

  /// Parameter changes of one block as the input says, lying about their counts: queues that are not
  /// there, point counts larger than the points, IDs anywhere, offsets and values of any kind.
  class LyingChanges final : public Steinberg::Vst::IParameterChanges
  {
  public:
    explicit LyingChanges(Input& in);
    ~LyingChanges();

    int32 PLUGIN_API getParameterCount() override { return claimed; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    struct Queue;
    std::vector<Queue*> queues;
    int32 claimed = 0;
  };

  /// The buffers of an ordinary process call: four input channels of the reference signal from frame
  /// `start` (the bus carries the first `inputs`), two zeroed outputs, `frames` samples of `Sample`.
  template<typename Sample>
  struct OrdinaryBlock
  {
    OrdinaryBlock(int inputs, int frames, int64_t start = 0);

    std::vector<Sample> in[4];
    std::vector<Sample> out[2];
    Sample* in_pointers[4];
    Sample* out_pointers[2];
    Steinberg::Vst::AudioBusBuffers in_bus;
    Steinberg::Vst::AudioBusBuffers out_bus;
    Steinberg::Vst::ProcessData data;
  };

  /// The reference run: one of two valid states (0 left/right, 1 middle/side and linked), then a fixed
  /// four-channel signal. The instance must give what a fresh twin with the same setup gives, once
  /// the recursions have forgotten what came before: every time is 1 ms, and a power estimate near the
  /// top of the double range takes about 750 of those to fall to the signal's and agree to the bit.
  /// The instance keeps its setup.
  void check_recovers(Vst3Host::Plugin& plugin, int inputs, const Vst3Host::Setup& setup, int reference);
  const std::vector<uint8_t>& reference_state(int reference);
  /// Sample i of channel c of the reference signal.
  double reference_sample(int channel, int64_t i);
}
