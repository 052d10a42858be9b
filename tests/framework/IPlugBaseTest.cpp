/*
 * Drives the plug-in base class the way a host does, through a small derived plug-in that records
 * which parameters its change hook is told about. The tests cover channel configurations and
 * connection flags, parameter state as bytes, presets and normalized changes. Loading state and
 * recalling a preset share their rules: values are limited to the parameter's range, and the hook
 * is called for indices 0, 1, 2 in that order. Each test builds its own plug-ins, so no state
 * passes between them.
 */
#include "framework/IPlugBase.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace
{
  // RecordingPlug relies on the default of three parameters: it initializes indices 0 to 2 through
  // get_param, which answers null beyond the count.
  IPlugIdentity identity_with(const std::string& channel_io, int n_params = 3, int n_presets = 2)
  {
    IPlugIdentity identity;
    identity.effect_name = "Test";
    identity.channel_io = channel_io;
    identity.n_params = n_params;
    identity.n_presets = n_presets;
    return identity;
  }

  /// Three parameters: a switch, a 0..100 time and a -40..0 level; records the hooks' calls.
  class RecordingPlug : public IPlugBase
  {
  public:
    explicit RecordingPlug(const std::string& channel_io = "2-2 4-2") : IPlugBase(identity_with(channel_io))
    {
      // The defaults 0, 10, 0 are the starting values that the unserialize cases expect wherever a
      // value is not taken from the chunk.
      get_param(0)->init_bool("Switch", false);
      get_param(1)->init_double("Time", 10, 0, 100, 0.1, "ms", 2);
      get_param(2)->init_double("Level", 0, -40, 0, 0.1, "dB");
    }

    void on_param_change(int index) override
    {
      Guard guard(get_lock());  // as a plug-in does: the lock is recursive
      changes.push_back(index);
    }
    void process_block(const double* const*, double* const*, int) override {}

    std::vector<double> values() const
    {
      std::vector<double> result;
      for(int i = 0; i < n_params(); ++i)
        result.push_back(get_param(i)->get());
      return result;
    }

    // Indices in the order of the hook's calls, repeats kept, so a comparison checks order and
    // number of calls as well as which parameters were reported.
    std::vector<int> changes;
  };

  // Builds parameter state by hand: eight bytes per value with no header, value i starting at byte
  // 8 * i, so tests can hold values that no parameter would accept.
  IPlugBase::ByteChunk chunk_of(const std::vector<double>& values)
  {
    IPlugBase::ByteChunk chunk(values.size() * 8);
    for(size_t i = 0; i < values.size(); ++i)
      std::memcpy(chunk.data() + 8 * i, &values[i], 8);  // the test machine is little-endian
    return chunk;
  }

  // Has to match the parameter count of RecordingPlug.
  const std::vector<int> all_indices = {0, 1, 2};
}

TEST(IPlugBase, ParsesChannelIOIntoConfigsAndTables)
{
  struct Case { const char* text; std::vector<std::pair<int, int>> configs; int ins, outs; };
  // The channel counts are the largest of each side over all pairs, not those of the first or
  // last: "2-2 6-8 1-1" gives 6 in and 8 out. An empty text is accepted and gives no pairs and no
  // channels.
  const Case cases[] = {
    {"2-2 4-2", {{2, 2}, {4, 2}}, 4, 2},
    {"1-1", {{1, 1}}, 1, 1},
    {"2-2 6-8 1-1", {{2, 2}, {6, 8}, {1, 1}}, 6, 8},
    {"", {}, 0, 0},
  };
  for(const Case& c : cases)
  {
    RecordingPlug plug(c.text);
    EXPECT_EQ(plug.get_channel_configs(), c.configs) << c.text;
    EXPECT_EQ(plug.n_in_channels(), c.ins) << c.text;
    EXPECT_EQ(plug.n_out_channels(), c.outs) << c.text;
  }
}

TEST(IPlugBase, LegalIOMatchesPairsWithWildcards)
{
  RecordingPlug plug;
  struct Case { int ins, outs; bool legal; };
  // -1 stands for any count on its side, but the other side must still occur in a pair, so 3 with
  // -1 fails. Both numbers must come from the same pair: 4-4 fails although 4 is a legal input
  // count, and 2-4 is not 4-2 turned round.
  for(const Case& c : {Case{2, 2, true}, Case{4, 2, true}, Case{1, 1, false}, Case{2, 4, false}, Case{4, 4, false},
                       Case{-1, 2, true}, Case{4, -1, true}, Case{-1, -1, true}, Case{3, -1, false}, Case{-1, 1, false}})
    EXPECT_EQ(plug.LegalIO(c.ins, c.outs), c.legal) << c.ins << "-" << c.outs;
}

TEST(IPlugBase, ChannelFlagsAndDefaults)
{
  RecordingPlug plug;
  EXPECT_EQ(plug.get_sample_rate(), 44100.0);
  EXPECT_FALSE(plug.is_bypassed());
  EXPECT_EQ(plug.n_params(), 3);
  EXPECT_EQ(plug.get_param(3), nullptr);
  EXPECT_EQ(plug.get_param(-1), nullptr);
  for(int channel = -1; channel <= 4; ++channel)
    EXPECT_FALSE(plug.is_in_channel_connected(channel));
  // The default configurations give four inputs and two outputs, so input 2 is inside the table
  // and 7 is not.
  plug.set_in_channel_connected(2, true);
  plug.set_in_channel_connected(7, true);  // beyond the table: ignored
  EXPECT_TRUE(plug.is_in_channel_connected(2));
  EXPECT_FALSE(plug.is_in_channel_connected(7));
  plug.set_out_channel_connected(1, true);
  EXPECT_TRUE(plug.is_out_channel_connected(1));
  EXPECT_FALSE(plug.is_out_channel_connected(2));
  // A call's connections at once: bits beyond the channels are not kept.
  plug.set_channels_connected(~uint64_t{0} & ~uint64_t{2}, 1);
  // The input mask has all bits but bit 1, which leaves inputs 0, 2 and 3 connected. The output
  // mask 1 replaces the earlier state, so output 1, connected above, is off again.
  for(int channel = 0; channel < 4; ++channel)
    EXPECT_EQ(plug.is_in_channel_connected(channel), channel != 1) << channel;
  EXPECT_TRUE(plug.is_out_channel_connected(0));
  EXPECT_FALSE(plug.is_out_channel_connected(1));
  // Channel 4 is one past the last input. Clearing it and then channel 3 must leave channel 2
  // connected.
  plug.set_in_channel_connected(4, false);
  plug.set_in_channel_connected(3, false);
  EXPECT_FALSE(plug.is_in_channel_connected(3));
  EXPECT_TRUE(plug.is_in_channel_connected(2));
  // 64 channels a side is the most accepted, one for each bit of a 64-bit connection mask; one
  // more makes the constructor throw.
  EXPECT_THROW(RecordingPlug("2-65"), std::invalid_argument);
  EXPECT_EQ(RecordingPlug("64-64").n_in_channels(), 64);
}

TEST(IPlugBase, SerializeWritesLittleEndianPlainValues)
{
  RecordingPlug plug;
  plug.get_param(0)->set(1.0);
  plug.get_param(1)->set(25.0);
  // The byte already present must survive, so the values start at offset 1 and the total is 1 + 3
  // * 8 = 25.
  IPlugBase::ByteChunk chunk = {0xAA};  // appends
  ASSERT_TRUE(plug.SerializeParams(chunk));
  ASSERT_EQ(chunk.size(), 1u + 3 * 8);
  const IPlugBase::ByteChunk one = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_TRUE(std::equal(one.begin(), one.end(), chunk.begin() + 1));

  RecordingPlug other;
  // The answer is the position after the last value read, here 25, so a caller can go on reading
  // its own data from there.
  EXPECT_EQ(other.UnserializeParams(chunk, 1), 25);
  EXPECT_EQ(other.values(), plug.values());
  EXPECT_EQ(other.changes, all_indices);

  // With no parameters there is nothing to write, and SerializeParams reports that as false.
  struct NoParams : IPlugBase
  {
    NoParams() : IPlugBase(identity_with("2-2", 0, 0)) {}
    void process_block(const double* const*, double* const*, int) override {}
  } no_params;
  IPlugBase::ByteChunk empty;
  EXPECT_FALSE(no_params.SerializeParams(empty));
}

TEST(IPlugBase, UnserializeClampsWithoutRoundingAndKeepsWhatIsMissingOrNotFinite)
{
  const double inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    const char* what;
    IPlugBase::ByteChunk chunk;
    int position;
    std::vector<double> expected;  // current values before: 0, 10, 0
    int answer;
  };
  // 21 bytes hold two whole values and five bytes of a third. The incomplete one is dropped and
  // the answer stays at 16, the end of the last whole value.
  IPlugBase::ByteChunk partial = chunk_of({1.0, 50.0, -20.0});
  partial.resize(8 + 8 + 5);  // ends inside the third value
  // A value that is not finite is skipped but still uses up its eight bytes, hence the answer 24.
  // A start outside the chunk reads nothing and comes back unchanged, as 64 and -8 show. Loading
  // does not round, so even a switch keeps 0.3.
  const Case cases[] = {
    {"in range", chunk_of({1.0, 50.0, -20.0}), 0, {1.0, 50.0, -20.0}, 24},
    {"clamped, no step rounding", chunk_of({7.5, -3.0, 0.3}), 0, {1.0, 0.0, 0.0}, 24},
    {"switch between steps", chunk_of({0.3, 33.33, -0.05}), 0, {0.3, 33.33, -0.05}, 24},
    {"not finite", chunk_of({std::nan(""), inf, -inf}), 0, {0.0, 10.0, 0.0}, 24},
    {"ends between values", chunk_of({1.0, 50.0}), 0, {1.0, 50.0, 0.0}, 16},
    {"ends inside a value", partial, 0, {1.0, 50.0, 0.0}, 16},
    {"empty", {}, 0, {0.0, 10.0, 0.0}, 0},
    {"from an offset", chunk_of({99.0, 1.0, 50.0, -20.0}), 8, {1.0, 50.0, -20.0}, 32},
    {"offset past the end", chunk_of({1.0}), 64, {0.0, 10.0, 0.0}, 64},
    {"negative offset", chunk_of({1.0, 50.0, -20.0}), -8, {0.0, 10.0, 0.0}, -8},
  };
  for(const Case& c : cases)
  {
    // A fresh plug-in for each case, since the expected values count on the defaults being in
    // place.
    RecordingPlug plug;
    EXPECT_EQ(plug.UnserializeParams(c.chunk, c.position), c.answer) << c.what;
    EXPECT_EQ(plug.values(), c.expected) << c.what;
    EXPECT_EQ(plug.changes, all_indices) << c.what;  // every index, ascending, whatever changed
  }
}

TEST(IPlugBase, PresetsFillSlotsInOrderAndRestoreClamped)
{
  RecordingPlug plug;
  EXPECT_EQ(plug.n_presets(), 2);
  EXPECT_STREQ(plug.get_preset_name(0), "empty");
  EXPECT_STREQ(plug.get_preset_name(1), "empty");
  EXPECT_STREQ(plug.get_preset_name(2), "");
  EXPECT_STREQ(plug.get_preset_name(-1), "");

  EXPECT_FALSE(plug.restore_preset(1));  // not made yet: nothing to load
  EXPECT_EQ(plug.get_current_preset(), 0);

  // 250 is above the maximum of Time, so recalling this preset further down gives 100.
  ASSERT_TRUE(plug.make_preset("Loud", {1.0, 250.0, -20.0}));  // kept as given, clamped on recall
  ASSERT_TRUE(plug.make_preset("Quiet", {0.0, 5.0, -40.0}));
  // The identity allows two presets, so a third is refused and the two names stay as they were.
  EXPECT_FALSE(plug.make_preset("Third", {0.0, 0.0, 0.0}));
  EXPECT_STREQ(plug.get_preset_name(0), "Loud");
  EXPECT_STREQ(plug.get_preset_name(1), "Quiet");

  // Cleared so that the final comparison counts only the two successful recalls, three calls each.
  plug.changes.clear();
  for(int refused : {-1, 2, 100})
    EXPECT_FALSE(plug.restore_preset(refused));
  EXPECT_TRUE(plug.changes.empty());

  ASSERT_TRUE(plug.restore_preset(1));
  EXPECT_EQ(plug.get_current_preset(), 1);
  EXPECT_EQ(plug.values(), (std::vector<double>{0.0, 5.0, -40.0}));
  ASSERT_TRUE(plug.restore_preset(0));
  EXPECT_EQ(plug.get_current_preset(), 0);
  EXPECT_EQ(plug.values(), (std::vector<double>{1.0, 100.0, -20.0}));
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST(IPlugBase, NormalizedChangeNotifiesOnlyInRange)
{
  RecordingPlug plug;
  // Time has shape 2, so 0.5 becomes 100 * 0.5^2 = 25. The indices 3 and -1 lie just outside the
  // table and must not reach the hook, which leaves a single recorded call.
  plug.set_param_normalized_and_notify(1, 0.5);
  EXPECT_EQ(plug.get_param(1)->get(), 25.0);
  plug.set_param_normalized_and_notify(3, 0.5);
  plug.set_param_normalized_and_notify(-1, 0.5);
  EXPECT_EQ(plug.changes, std::vector<int>{1});
}
