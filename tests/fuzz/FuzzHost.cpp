/*
 * Turns fuzzer bytes into hostile host calls and judges the plugin by what comes back. Input
 * supplies the bytes that decide how LyingStream and LyingChanges misbehave, and a target hands
 * such objects to an instance begun with start. The check functions then read the instance's
 * parameters, state and reports, and a breach goes through require to fail, which ends the
 * process. Last, check_recovers loads a reference state and runs the reference signal until one
 * chunk agrees with a Twin, an instance cached per setup and advanced through the same frames.
 */
#include "tests/fuzz/FuzzHost.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "host/DravelinIds.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Fuzz
{
  // ---- Input ----

  uint16_t Input::u16()
  {
    // Read into a variable first, because C++ does not fix which operand of | is evaluated first.
    // The low byte leads: 0x34 then 0x12 gives 0x1234.
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }

  uint32_t Input::u32()
  {
    const uint32_t low = u16();
    // Widened before the shift: a uint16_t would promote to int, and 0x8000 shifted by 16 does not
    // fit a signed 32-bit int.
    return low | (static_cast<uint32_t>(u16()) << 16);
  }

  double Input::f64()
  {
    uint64_t bits = u32();
    bits |= static_cast<uint64_t>(u32()) << 32;
    double value = 0;
    // Copies the bit pattern instead of converting the number, so the eight bytes can also give
    // NaN or an infinity.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  double Input::value()
  {
    static const double specials[] = {
      0.0, 1.0, 0.5, -0.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e155, -1e155,
      DBL_MAX, -DBL_MAX, FLT_MAX, 1e9, -1e9, 2147483648.0, std::numeric_limits<double>::denorm_min(),
      -1e-300, 1.0000000000000002, -1e-17, 25.0, 1e308, 0.999999999, 1.0 / 3, 2.0 / 3,
      1.2e308, -1.7e308, -FLT_MAX,
    };
    constexpr int count = sizeof specials / sizeof specials[0];
    const int selector = byte();
    if(selector < count)
      return specials[selector];
    // The table holds 27 specials, so selectors 27 to 223 spread evenly over [0, 1] with both
    // ends: 27 gives 0, 125 gives 98 / 196 = 0.5, 223 gives 1. Adding a special changes what
    // existing seeds decode to.
    if(selector < 224)
      return static_cast<double>(selector - count) / (223 - count);
    return f64();
  }

  std::vector<uint8_t> Input::bytes(size_t n)
  {
    // Cut to what is left, so the position never passes the size and remaining() cannot wrap below
    // zero.
    const size_t taken = std::min(n, remaining());
    std::vector<uint8_t> out(data + at, data + at + taken);
    at += taken;
    return out;
  }

  void Input::copy_to(void* dest, size_t n)
  {
    const size_t taken = std::min(n, remaining());
    // memcpy must not get a null pointer even for zero bytes, and an empty vector's data may be
    // null.
    if(taken > 0)
      std::memcpy(dest, data + at, taken);
    at += taken;
  }

  void fail(const char* what, double detail)
  {
    // 17 significant digits tell any two doubles apart, so a value just above 1 is not printed as
    // 1.
    std::fprintf(stderr, "\nDravelin fuzz check failed: %s (%.17g)\n", what, detail);
    std::abort();
  }

  // ---- instances ----

  Vst3Host::Module& module()
  {
    // Loaded for the whole run and never unloaded, as most hosts do: what the module's libraries keep
    // for the process's life (fontconfig's configuration) stays reachable, not a leak.
    static Vst3Host::Module* loaded = new Vst3Host::Module(DRAVELIN_BUNDLE_PATH);
    return *loaded;
  }

  void start(Vst3Host::Plugin& plugin, int inputs, const Vst3Host::Setup& setup)
  {
    // The order matters: VST 3 takes bus arrangements and the setup while the component is
    // inactive, so activation comes last.
    plugin.set_bus_arrangements(inputs, 2);
    plugin.setup(setup);
    plugin.set_active(true);
  }

  ParamID parameter_id(Input& in)
  {
    // Selectors 0 to 23 are IDs themselves and 29 to 31 fold back to 5, 6 and 7, which leaves five
    // of 32 for the special cases. Only selector 28 reads further input.
    const int selector = in.below(32);
    if(selector < 24)
      return static_cast<ParamID>(selector);
    switch(selector)
    {
    case 24: return DravelinIds::bypass_param_id;
    case 25: return DravelinIds::preset_param_id;
    case 26: return 24;
    case 27: return 0xFFFFFFFFu;
    case 28: return in.u32();
    default: return static_cast<ParamID>(selector % 24);
    }
  }

  bool is_registered(ParamID id)
  {
    return id < 24 || id == DravelinIds::bypass_param_id || id == DravelinIds::preset_param_id;
  }

  void check_normalized(ParamValue value, const char* what)
  {
    require(std::isfinite(value) && value >= 0.0 && value <= 1.0, what, value);
  }

  std::vector<uint8_t> check_instance(Vst3Host::Plugin& plugin)
  {
    for(ParamID id = 0; id < 24; ++id)
      check_normalized(plugin.get_normalized(id), "getParamNormalized outside [0, 1]");
    check_normalized(plugin.get_normalized(DravelinIds::bypass_param_id), "getParamNormalized of Bypass");
    check_normalized(plugin.get_normalized(DravelinIds::preset_param_id), "getParamNormalized of Preset");

    std::vector<uint8_t> state;
    try
    {
      // A HostError becomes a reported failure here. As fail does not return, the code below only
      // sees a state that was obtained.
      state = plugin.get_state();
    }
    catch(const Vst3Host::HostError&)
    {
      fail("getState failed");
    }
    // Must come before the reads below, which index up to byte 195: 24 doubles fill bytes 0 to 191
    // and the bypass word takes the last four.
    require(state.size() == 196, "getState did not write 196 bytes", static_cast<double>(state.size()));
    for(size_t at = 0; at < 192; at += 8)
    {
      double value = 0;
      std::memcpy(&value, state.data() + at, sizeof value);  // little-endian machines only
      require(std::isfinite(value), "a saved value is not finite", value);
    }
    require(state[193] == 0 && state[194] == 0 && state[195] == 0 && state[192] <= 1,
            "the saved bypass word is neither 0 nor 1", state[192]);
    return state;
  }

  void check_reported(IParameterChanges& reported)
  {
    for(int32 q = 0; q < reported.getParameterCount(); ++q)
    {
      IParamValueQueue* queue = reported.getParameterData(q);
      // A null queue ends this loop at once, and a point that getPoint refuses is passed over;
      // neither counts as a failure.
      for(int32 p = 0; queue != nullptr && p < queue->getPointCount(); ++p)
      {
        int32 offset = 0;
        ParamValue value = 0;
        if(queue->getPoint(p, offset, value) == kResultOk)
          check_normalized(value, "a reported parameter change outside [0, 1]");
      }
    }
  }

  // ---- LyingStream ----

  LyingStream::LyingStream(Input& in, std::vector<uint8_t> bytes)
    : data(std::move(bytes))
  {
    // One byte carries three choices: 47 gives count mode 47 % 5 = 2, result mode 9 % 4 = 1 and,
    // as 47 / 20 is 2, writes that succeed. An exhausted input gives zeros, hence a truthful
    // stream without a chunk limit.
    const int mode = in.byte();
    count_mode = mode % 5;
    result_mode = (mode / 5) % 4;
    fail_writes = (mode / 20) % 2 != 0;
    chunk = in.byte();
  }

  tresult PLUGIN_API LyingStream::read(void* buffer, int32 num_bytes, int32* num_bytes_read)
  {
    if(buffer == nullptr || num_bytes < 0)
      return kInvalidArgument;
    // A seek may leave the cursor past the end; the inner min then gives 0 bytes instead of
    // letting the unsigned subtraction wrap. With 196 bytes, the cursor at 190, 8 asked and a
    // chunk of 4, 6 are available and 4 are delivered.
    size_t count = std::min(static_cast<size_t>(num_bytes), data.size() - std::min(cursor, data.size()));
    if(chunk > 0)
      count = std::min(count, chunk);
    if(count > 0)
      std::memcpy(buffer, data.data() + cursor, count);
    // Moves by what was really copied, whatever count and result are reported below.
    cursor += count;
    const auto delivered = static_cast<int32>(count);
    if(num_bytes_read != nullptr)
    {
      switch(count_mode)
      {
      case 0: *num_bytes_read = delivered; break;
      case 1: break;
      case 2: *num_bytes_read = delivered + 1; break;
      case 3: *num_bytes_read = -1; break;
      default: *num_bytes_read = num_bytes; break;
      }
    }
    switch(result_mode)
    {
    // A short read answers kResultFalse even when some bytes were copied, such as 4 of 8.
    case 0: return delivered < num_bytes ? kResultFalse : kResultOk;
    case 1: return kResultOk;
    case 2: return kResultFalse;
    default: return kInternalError;
    }
  }

  tresult PLUGIN_API LyingStream::write(void* buffer, int32 num_bytes, int32* num_bytes_written)
  {
    // Zeroed before the checks, so a refused write reports no bytes.
    if(num_bytes_written != nullptr)
      *num_bytes_written = 0;
    if(fail_writes || buffer == nullptr || num_bytes < 0)
      return kResultFalse;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    data.insert(data.end(), bytes, bytes + num_bytes);
    if(num_bytes_written != nullptr)
      *num_bytes_written = num_bytes;
    return kResultOk;
  }

  tresult PLUGIN_API LyingStream::seek(int64 pos, int32 mode, int64* result)
  {
    const int64 base = mode == kIBSeekCur ? static_cast<int64>(cursor) : mode == kIBSeekEnd ? static_cast<int64>(data.size()) : 0;
    // Refuses positions before the start: with 196 bytes, -200 from the end fails and -4 gives
    // 192. Positions past the end are accepted.
    if(pos < -base || pos > (int64{1} << 40))
      return kResultFalse;
    cursor = static_cast<size_t>(base + pos);
    if(result != nullptr)
      *result = static_cast<int64>(cursor);
    return kResultOk;
  }

  tresult PLUGIN_API LyingStream::tell(int64* pos)
  {
    if(pos == nullptr)
      return kInvalidArgument;
    *pos = static_cast<int64>(cursor);
    return kResultOk;
  }

  tresult PLUGIN_API LyingStream::queryInterface(const TUID iid, void** obj)
  {
    // The pointer is handed out uncounted, since addRef and release do nothing, so the stream must
    // outlive its users.
    if(FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }

  // ---- LyingChanges ----

  struct LyingChanges::Queue final : public IParamValueQueue
  {
    ParamID id = 0;
    // What getPointCount answers. It may be negative or exceed the stored points, so getPoint
    // checks its index against the real ones.
    int32 claimed = 0;
    std::vector<std::pair<int32, ParamValue>> points;

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return claimed; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
    {
      if(index < 0 || index >= static_cast<int32>(points.size()))
        return kResultFalse;
      offset = points[static_cast<size_t>(index)].first;
      value = points[static_cast<size_t>(index)].second;
      return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32& index) override
    {
      index = -1;
      return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
      *obj = nullptr;
      return kNoInterface;
    }
    // Releasing frees nothing: the queue lives until the LyingChanges that made it is destroyed.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
  };

  LyingChanges::LyingChanges(Input& in)
  {
    const int present = in.below(9);
    const bool honest = in.flag();
    for(int q = 0; q < present; ++q)
    {
      auto* queue = new Queue;
      queues.push_back(queue);
      queue->id = parameter_id(in);
      const int points = in.below(5);
      // A dishonest claim lies between -1 and 5. With two points and a claim of 5, getPoint
      // refuses indexes 2 to 4.
      queue->claimed = honest ? points : in.below(7) - 1;
      for(int p = 0; p < points; ++p)
      {
        // A 32-bit draw may turn negative or lie far beyond the block; the short one is 0 to 255.
        // Offsets are not sorted, and two queues may carry the same ID.
        const auto offset = static_cast<int32>(in.flag() ? in.u32() : in.byte());
        queue->points.emplace_back(offset, in.value());
      }
    }
    // A dishonest count lies between -1 and 9 against at most 8 queues; getParameterData answers
    // null for the indexes that have none.
    claimed = honest ? present : in.below(11) - 1;
  }

  LyingChanges::~LyingChanges()
  {
    // The queues are owned here, so this object must outlive the process call that uses their
    // pointers.
    for(Queue* queue : queues)
      delete queue;
  }

  IParamValueQueue* PLUGIN_API LyingChanges::getParameterData(int32 index)
  {
    if(index < 0 || index >= static_cast<int32>(queues.size()))
      return nullptr;
    return queues[static_cast<size_t>(index)];
  }

  IParamValueQueue* PLUGIN_API LyingChanges::addParameterData(const ParamID&, int32& index)
  {
    index = -1;
    return nullptr;
  }

  tresult PLUGIN_API LyingChanges::queryInterface(const TUID, void** obj)
  {
    *obj = nullptr;
    return kNoInterface;
  }

  // ---- the reference run ----

  namespace
  {
    // The instance and its twin both advance by this many frames, so chunk k starts at frame 2048
    // * k in both. The tested instance may have announced a smaller maximum block.
    constexpr int chunk_frames = 2048;

    std::vector<uint8_t> make_state(const double (&values)[24])
    {
      // The last four bytes stay 0, which leaves bypass off.
      std::vector<uint8_t> state(196, 0);
      for(size_t i = 0; i < 24; ++i)
        std::memcpy(state.data() + 8 * i, &values[i], 8);  // little-endian machines only
      return state;
    }

    /// Runs frames [start, start + chunk_frames) of the reference signal through `plugin` in its
    /// precision and answers both outputs.
    template<typename Sample>
    void run_chunk(Vst3Host::Plugin& plugin, int inputs, bool offline, int64_t start, std::vector<double>* out)
    {
      OrdinaryBlock<Sample> block(inputs, chunk_frames, start);
      block.data.processMode = offline ? kOffline : kRealtime;
      require(plugin.process_data(block.data) == kResultOk, "process did not answer ok");
      // Widens float output to double, so one comparison serves both precisions.
      for(int c = 0; c < 2; ++c)
        out[c].assign(block.out[c].begin(), block.out[c].end());
    }

    void run_chunk(Vst3Host::Plugin& plugin, int inputs, const Vst3Host::Setup& setup, int64_t start,
                   std::vector<double>* out)
    {
      if(setup.precision == 64)
        run_chunk<double>(plugin, inputs, setup.offline, start, out);
      else
        run_chunk<float>(plugin, inputs, setup.offline, start, out);
    }

    bool accepted(const Vst3Host::Setup& setup)
    {
      // NaN fails the first comparison and so counts as refused without a test of its own.
      return setup.sample_rate >= 1 && setup.sample_rate <= std::numeric_limits<int32>::max() && setup.max_block > 0;
    }

    /// A fresh instance with the reference state, run offline (so that it always reads the gain
    /// tables) and remembered chunk by chunk, for every setup a target asks about.
    struct Twin
    {
      std::unique_ptr<Vst3Host::Plugin> plugin;
      Vst3Host::Setup setup;
      std::vector<std::vector<double>> chunks[2];

      // Chunks are made strictly in order, because the instance carries its state from one to the
      // next. The returned reference holds only until a later index makes the list grow.
      const std::vector<double>& chunk(int index, int channel)
      {
        while(static_cast<int>(chunks[0].size()) <= index)
        {
          std::vector<double> out[2];
          run_chunk(*plugin, 4, setup, static_cast<int64_t>(chunks[0].size()) * chunk_frames, out);
          chunks[0].push_back(std::move(out[0]));
          chunks[1].push_back(std::move(out[1]));
        }
        return chunks[channel][static_cast<size_t>(index)];
      }
    };

    Twin& twin_for(const Vst3Host::Setup& setup, int reference)
    {
      static std::map<std::tuple<int, double, int>, std::unique_ptr<Twin>> twins;
      // Every refused setup leaves an instance that never processes: one twin stands for them all.
      const double rate = accepted(setup) ? setup.sample_rate : -1.0;
      // The offline flag and the block size are not in the key, as twins run offline and accepted
      // ones share one block size. The -1 also keeps NaN out of the key, where it would break the
      // map's ordering.
      std::unique_ptr<Twin>& twin = twins[{setup.precision, rate, reference}];
      if(!twin)
      {
        twin = std::make_unique<Twin>();
        twin->setup = setup;
        twin->setup.offline = true;
        // A refused setup keeps its block size: replacing -5 by 2048 could make the twin process
        // where the tested instance does not.
        if(accepted(setup))
          twin->setup.max_block = chunk_frames;
        twin->plugin = std::make_unique<Vst3Host::Plugin>(module());
        start(*twin->plugin, 4, twin->setup);
        require(twin->plugin->set_state(reference_state(reference)) == kResultOk, "the twin refused the state");
      }
      return *twin;
    }
  }

  template<typename Sample>
  OrdinaryBlock<Sample>::OrdinaryBlock(int inputs, int frames, int64_t start)
  {
    // All four channels are filled even for two inputs; numChannels decides how many the plugin
    // sees.
    for(int c = 0; c < 4; ++c)
    {
      in[c].resize(static_cast<size_t>(frames));
      for(int i = 0; i < frames; ++i)
        in[c][static_cast<size_t>(i)] = static_cast<Sample>(reference_sample(c, start + i));
      // The pointers lead into this object's own vectors, so a copy of the block would still point
      // at the original.
      in_pointers[c] = in[c].data();
    }
    for(int c = 0; c < 2; ++c)
    {
      out[c].assign(static_cast<size_t>(frames), Sample(0));
      out_pointers[c] = out[c].data();
    }
    in_bus.numChannels = inputs;
    out_bus.numChannels = 2;
    if constexpr(sizeof(Sample) == 8)
    {
      in_bus.channelBuffers64 = in_pointers;
      out_bus.channelBuffers64 = out_pointers;
    }
    else
    {
      in_bus.channelBuffers32 = in_pointers;
      out_bus.channelBuffers32 = out_pointers;
    }
    data.symbolicSampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
  }

  // The constructor is defined in this source file, so other files can link only against these two
  // instantiations.
  template struct OrdinaryBlock<float>;
  template struct OrdinaryBlock<double>;

  const std::vector<uint8_t>& reference_state(int reference)
  {
    // Every time 1 ms, so that the recursions forget fast; the curves bent by color, softness and a
    // ratio below 1; the sections and the dry/wet mix all at work.
    static const std::vector<uint8_t> states[2] = {
      make_state({0, 0, 1, 1, 1, 1, 1, -20, 4, -2, 0.2, 0.1, 3, 1, 1, 1, -26, 0.5, -1, -0.3, 0.05, 0, 0, 0.8}),
      make_state({1, 1, 1, 1, 1, 1, 1, -30, 8, -3, 0.5, 0.2, 6, 1, 1, 1, -10, 2, -2, 0, 0.1, 1, 0, 1}),
    };
    return states[reference % 2];
  }

  double reference_sample(int channel, int64_t i)
  {
    // Loud and quiet stretches around the thresholds, a different tone on every channel.
    const double level = (i / 500) % 3 == 1 ? 0.01 : (i / 500) % 3 == 2 ? 0.1 : 0.7;
    // Depends on nothing but channel and frame, so both instances get identical input. Frame 700
    // has level 0.01, as 700 / 500 is 1; the levels repeat every 1500 frames.
    return level * std::sin(0.013 * (channel + 1) * static_cast<double>(i) + channel);
  }

  void check_recovers(Vst3Host::Plugin& plugin, int inputs, const Vst3Host::Setup& setup, int reference)
  {
    plugin.component()->activateBus(kAudio, kInput, 0, true);
    plugin.component()->activateBus(kAudio, kOutput, 0, true);
    require(plugin.set_state(reference_state(reference)) == kResultOk, "a valid state was refused");
    Twin& twin = twin_for(setup, reference);

    const double rate = accepted(setup) ? std::floor(setup.sample_rate) : 44100.0;
    // Covers 900 ms plus two spare chunks: at 44100 Hz, 39690 frames make 19.4 chunks, rounded up
    // to 20, so 22 in all.
    const auto chunks = static_cast<int>(std::ceil(900 * rate / 1000 / chunk_frames)) + 2;
    // In real time a block may evaluate the curve while the twin read its table: they then differ by
    // what the table's steps cost (up to about 0.01 at 8 kHz, where the smoothing is shortest).
    const double tolerance = setup.offline ? 1e-12 : 0.05;
    double worst = 0;
    for(int k = 0; k < chunks; ++k)
    {
      std::vector<double> out[2];
      run_chunk(plugin, inputs, setup, static_cast<int64_t>(k) * chunk_frames, out);
      // Starts afresh for each chunk, since early chunks may still differ; one chunk that agrees
      // on both channels is enough.
      worst = 0;
      for(int c = 0; c < 2; ++c)
      {
        const std::vector<double>& expected = twin.chunk(k, c);
        for(size_t i = 0; i < out[c].size(); ++i)
        {
          const double difference = std::fabs(out[c][i] - expected[i]);
          // std::max(worst, NaN) would return worst and hide the NaN, so it is turned into an
          // infinite difference that no tolerance accepts.
          worst = std::isnan(difference) ? HUGE_VAL : std::max(worst, difference);
        }
      }
      if(worst <= tolerance)
        return;
    }
    fail("a valid state does not give the fresh instance's output again", worst);
  }
}
