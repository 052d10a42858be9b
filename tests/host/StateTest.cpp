// The 196-byte state through the edit controller: layout, round trips, and streams hosts get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/host/HostTestSupport.h"

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace DravelinParams;

namespace
{
  // The values stand in the order of the state's slots, so a parameter id is also the index of its
  // value here.
  const std::vector<double> preset0 = {0, 0, 1, 1, 10, 10, 10, 0, 2, -2, 0, 0.1,
                                       0, 10, 10, 10, 0, 2, -2, 0, 0.1, 0, 0, 0};

  // Reads the values in the order in which the controller lists its parameters, so the results of
  // two instances can be compared element by element.
  std::vector<double> normalized_of_all(Vst3Host::Plugin& plugin)
  {
    std::vector<double> values;
    for(const Vst3Host::ParameterInfo& info : plugin.parameters())
      values.push_back(plugin.get_normalized(info.id));
    return values;
  }

  /// A stream that never reports how many bytes it read or wrote (the count is optional to fill in practice).
  class UncountedStream final : public IBStream
  {
  public:
    explicit UncountedStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    // The count argument is left untouched, and a read past the end copies nothing yet still
    // answers kResultOk. The caller cannot tell a short read from the answer.
    tresult PLUGIN_API read(void* buffer, int32 num_bytes, int32*) override
    {
      const size_t count = std::min(data.size() - cursor, static_cast<size_t>(std::max(num_bytes, 0)));
      std::memcpy(buffer, data.data() + cursor, count);
      cursor += count;
      return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    // The position is the only sign of progress this stream gives: a reader can compare it before
    // and after a read to learn how many bytes came.
    tresult PLUGIN_API tell(int64* pos) override
    {
      *pos = static_cast<int64>(cursor);
      return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
      *obj = nullptr;
      return kNoInterface;
    }
    // The count is fixed because the test owns the stream as a local variable; release() must not
    // delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

  private:
    std::vector<uint8_t> data;
    size_t cursor = 0;
  };

  /// A state of preset 0's values with the given changes.
  std::vector<uint8_t> state_with(std::vector<std::pair<int, double>> values, int32_t word = 0)
  {
    // 24 values of 8 bytes fill the first 192 bytes, and the bypass word takes the last 4.
    std::vector<uint8_t> state(196, 0);
    for(int i = 0; i < count; ++i)
      put_value(state, i, preset0[static_cast<size_t>(i)]);
    // The changes overwrite the preset's values in list order, so the last entry for an index
    // wins.
    for(const auto& [index, value] : values)
      put_value(state, index, value);
    put_word(state, word);
    return state;
  }
}

TEST(HostState, FreshInstanceSavesPresetZeroAndBypassOff)
{
  Vst3Host::Plugin plugin(module());
  const std::vector<uint8_t> state = plugin.get_state();
  ASSERT_EQ(state.size(), 196u);
  EXPECT_EQ(state_values(state), preset0);
  // The last four bytes are the bypass word, checked apart from the values.
  EXPECT_EQ(std::vector<uint8_t>(state.begin() + 192, state.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(HostState, RoundTripBetweenInstancesGivesTheSameParametersAndOutput)
{
  Instance source(4);
  source.expand();
  source.set_plain(ratio_ch1, 4);
  source.set_plain(attack_ch2, 35.5);
  source.set_normalized(middle_side, 1);
  source.set_normalized(sidechain, 1);
  // One block hands the queued changes to the plug-in before its state is saved.
  source.run(test_signal(4, 64), 64);
  const std::vector<uint8_t> saved = source.plugin.get_state();
  ASSERT_EQ(saved.size(), 196u);

  Instance restored(4);
  restored.run(silence(4, 64), 64);
  // The log is emptied so that the checks below see only calls made from set_state() on.
  restored.plugin.handler_log() = {};
  EXPECT_EQ(restored.plugin.set_state(saved), kResultOk);
  // The host that set the state reads the values back: it is not called back, and no block reports them.
  restored.plugin.get_state();
  restored.run(silence(4, 64), 64);
  EXPECT_TRUE(restored.plugin.handler_log().restart_flags.empty());
  EXPECT_TRUE(restored.plugin.handler_log().perform_edits.empty());
  EXPECT_EQ(restored.reported.getParameterCount(), 0);
  // The parameters are compared through the controller and then as saved bytes, so a value that
  // reached only one of the two would be noticed.
  EXPECT_EQ(normalized_of_all(restored.plugin), normalized_of_all(source.plugin));
  EXPECT_EQ(restored.plugin.get_state(), saved);

  // Same settings, same history: both start from a reset.
  for(Instance* instance : {&source, &restored})
  {
    // The source has processed a signal and the other instance silence, so both must drop their
    // history before their outputs can match exactly. Setup is only allowed while a plug-in is
    // inactive, hence the order.
    instance->plugin.set_active(false);
    instance->plugin.setup({44100.0, 256, 64, true});
    instance->plugin.set_active(true);
  }
  const Channels in = test_signal(4, 4096);
  EXPECT_EQ(restored.run(in, 256), source.run(in, 256));
}

TEST(HostState, BypassWordAnyNonZeroIsOn)
{
  struct Case
  {
    int32_t word;
    double bypass;
  };
  for(const Case& c : {Case{0, 0.0}, Case{1, 1.0}, Case{2, 1.0}, Case{-1, 1.0}})
  {
    Vst3Host::Plugin plugin(module());
    EXPECT_EQ(plugin.set_state(state_with({}, c.word)), kResultOk);
    EXPECT_EQ(plugin.get_normalized(bypass_id), c.bypass) << c.word;
    const std::vector<uint8_t> again = plugin.get_state();
    // Saving reduces the word to 0 or 1: after loading 2 or -1 the first byte of the word is 1.
    EXPECT_EQ(again[192], c.word != 0 ? 1 : 0);
  }
}

TEST(HostState, ShortAndLongStreams)
{
  struct Case
  {
    size_t bytes;
    Vst3Host::ShortRead short_read;
    tresult answer;
    int restored;       // parameters 0 .. restored - 1 take the stream's values
    bool bypass_after;  // the instance starts bypassed
  };
  // The restored count is the number of whole 8-byte values in the stream: 184 / 8 = 23, and 188
  // leaves half a value over. With 192 bytes all 24 values arrive but the bypass word is missing.
  // If the stream then fails, the answer is kResultFalse and the bypass stays on; if it reports a
  // partial read as success, the load succeeds and the bypass goes off.
  const Case cases[] = {
    {196, Vst3Host::ShortRead::fail, kResultOk, 24, false},
    {200, Vst3Host::ShortRead::fail, kResultOk, 24, false},  // bytes beyond 196 are not read
    {192, Vst3Host::ShortRead::fail, kResultFalse, 24, true},
    {192, Vst3Host::ShortRead::partial_ok, kResultOk, 24, false},
    {184, Vst3Host::ShortRead::partial_ok, kResultOk, 23, false},
    {188, Vst3Host::ShortRead::partial_ok, kResultOk, 23, false},  // half a value keeps the current one
    {3, Vst3Host::ShortRead::fail, kResultFalse, 0, true},
    {0, Vst3Host::ShortRead::partial_ok, kResultOk, 0, false},
  };
  // Every value differs from the instance's current one; the 197th byte would turn the bypass on.
  std::vector<uint8_t> full = state_with({{middle_side, 1}, {threshold_ch1, -12}, {sidechain, 1}, {dry_wet_mix, 0.75},
                                          {rms_ch2, 20}}, 0);
  full.resize(200, 0xFF);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.bytes);
    Vst3Host::Plugin plugin(module());
    // The bypass is switched on first, so that a load that leaves it alone can be told from one
    // that turns it off.
    ASSERT_EQ(plugin.set_state(state_with({}, 1)), kResultOk);
    const std::vector<double> before = state_values(plugin.get_state());
    const std::vector<double> stream = state_values(full);

    EXPECT_EQ(plugin.set_state(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(c.bytes)),
                               c.short_read),
              c.answer);
    const std::vector<double> after = state_values(plugin.get_state());
    for(int i = 0; i < count; ++i)
    {
      const auto k = static_cast<size_t>(i);
      // The split at the restored count checks both sides: values before it come from the stream,
      // the others keep what the instance had.
      EXPECT_EQ(after[k], i < c.restored ? stream[k] : before[k]) << "parameter " << i;
    }
    EXPECT_EQ(plugin.get_normalized(bypass_id), c.bypass_after ? 1.0 : 0.0);
  }
}

TEST(HostState, StreamsThatDoNotCountTheirBytesStillRestore)
{
  const std::vector<uint8_t> full = state_with({{middle_side, 1}, {threshold_ch1, -12}, {dry_wet_mix, 0.75}}, 1);
  const std::vector<double> stream = state_values(full);
  struct Case
  {
    size_t bytes;
    int restored;
    double bypass;
  };
  // In the short case the stream ends before the last value and the bypass word. That value stays
  // as it was and the bypass remains off, although the full state would turn it on.
  for(const Case& c : {Case{196, 24, 1.0}, Case{184, 23, 0.0}})
  {
    SCOPED_TRACE(c.bytes);
    Vst3Host::Plugin plugin(module());
    const std::vector<double> before = state_values(plugin.get_state());
    UncountedStream load(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(c.bytes)));
    // The controller is called directly because the test brings its own stream instead of a byte
    // vector.
    EXPECT_EQ(plugin.controller()->setState(&load), kResultOk);
    const std::vector<double> after = state_values(plugin.get_state());
    for(int i = 0; i < count; ++i)
      EXPECT_EQ(after[static_cast<size_t>(i)], i < c.restored ? stream[static_cast<size_t>(i)] : before[static_cast<size_t>(i)])
          << "parameter " << i;
    EXPECT_EQ(plugin.get_normalized(bypass_id), c.bypass);
  }
}

TEST(HostState, StoredValuesOutsideTheRangeAreClampedAndNonFiniteOnesIgnored)
{
  Vst3Host::Plugin plugin(module());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Finite values go to the nearest end of the range: 7.5 becomes 1, -100 becomes -40 and 3
  // becomes 1. An infinity is not clamped like them but dropped, as NaN is, so those parameters
  // keep their current values. The 42 is in range and shows that a bad neighbour does not stop the
  // rest from loading.
  ASSERT_EQ(plugin.set_state(state_with({{dry_wet_mix, 7.5}, {threshold_ch1, -100}, {middle_side, 3},
                                         {ratio_ch1, nan}, {makeup_ch2, inf}, {rms_ch1, -inf}, {release_ch2, 42}})),
            kResultOk);
  const std::vector<double> values = state_values(plugin.get_state());
  EXPECT_EQ(values[dry_wet_mix], 1.0);
  EXPECT_EQ(values[threshold_ch1], -40.0);
  EXPECT_EQ(values[middle_side], 1.0);
  EXPECT_EQ(values[ratio_ch1], 2.0);
  EXPECT_EQ(values[makeup_ch2], 0.0);
  EXPECT_EQ(values[rms_ch1], 10.0);
  EXPECT_EQ(values[release_ch2], 42.0);

  // The instance still processes finite audio.
  Instance instance;
  // A NaN ratio that got past the load could spread into the output, where the loop below would
  // find it.
  ASSERT_EQ(instance.plugin.set_state(state_with({{ratio_ch1, nan}, {dry_wet_mix, 1}})), kResultOk);
  for(const auto& channel : instance.run(test_signal(2, 1024), 256))
    for(double x : channel)
      ASSERT_TRUE(std::isfinite(x));
}

TEST(HostState, SavedStateHoldsTheSelectedPresetButNotItsIndex)
{
  Instance instance;
  instance.set_normalized(preset_id, 2.0 / 3.0);
  // The preset change travels with a block, so one has to run before the state is read.
  instance.run(test_signal(2, 64), 64);
  const std::vector<double> values = state_values(instance.plugin.get_state());
  // The selected preset differs from preset 0 in three values only: both channels are disabled and
  // the sidechain is on.
  std::vector<double> preset2 = preset0;
  preset2[enable_ch1] = 0;
  preset2[enable_ch2] = 0;
  preset2[sidechain] = 1;
  EXPECT_EQ(values, preset2);
  // The size is unchanged, so nothing was added to the state for the preset's index.
  EXPECT_EQ(instance.plugin.get_state().size(), 196u);
}
