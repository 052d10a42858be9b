/*
 * Checks what a filter sees in front of and inside its block: history kept across blocks, arrays
 * grown or dropped, and samples read in place or converted to double. A source feeds a Probe,
 * which records its history and input while computing and passes the input through. The tests
 * compare those records with a stream rebuilt from the known ramp. Capacities and array addresses
 * then tell whether the input was copied: a capacity of 0 on a connected, processed input means
 * that the source's own array is read.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFilters.h"

using SonelTest::Probe;
using SonelTest::RampSource;
using SonelTest::set_rates;
using SonelTest::TypedSource;

namespace
{
  constexpr int32_t rate = 48000;

  // The last `history` samples of a stream before its next block, zeros where the stream is shorter.
  std::vector<double> expected_history(const std::vector<double>& stream, int32_t history)
  {
    // Built oldest first. With the stream 1, 2 and a history of 3, the indexes are -1, 0 and 1,
    // giving 0, 1, 2.
    std::vector<double> tail;
    for(int64_t k = history; k > 0; --k)
    {
      const auto index = static_cast<int64_t>(stream.size()) - k;
      tail.push_back(index >= 0 ? stream[static_cast<size_t>(index)] : 0.0);
    }
    return tail;
  }
}

TEST(TypedBaseFilter, HistoryAcrossBlocksOfChangingSizes)
{
  struct Case
  {
    std::vector<int64_t> sizes;  // a block each; -n: reserve_block(n) between blocks
    int32_t source_output_history;
    int32_t input_history;
    int32_t output_history;
  };
  const Case cases[] = {
      {{64, 64}, 0, 0, 1},
      {{64, 32, 32}, 0, 0, 1},
      {{32, 64}, 0, 0, 1},
      {{64, 64}, 1, 2, 0},        // input history beyond the source's: copied
      {{64, 32, 32, 64}, 0, 3, 3},
      {{1, 1, 4, 2, 1, 5}, 0, 3, 3}, // blocks shorter than the history keep older history in front
      {{2, 5, 1, 1, 3}, 4, 2, 4},  // read in place, the source keeps enough history
      // Reserved ahead: the next larger blocks find the same history.
      {{-64, 64, 32}, 0, 0, 1},
      {{32, -64, 64, -16, 64}, 0, 0, 1},
      {{64, -128, 128}, 1, 2, 0},
      {{1, 2, -8, 1, 8, 5}, 0, 3, 3},
  };
  for(const auto& c : cases)
  {
    RampSource source(1, c.source_output_history);
    Probe probe(1, c.input_history, c.output_history);
    set_rates(rate, source, probe);
    probe.set_input_port(0, source, 0);

    // Everything the source has emitted so far. A block is appended only after the history checks,
    // which need the stream as it was before that block.
    std::vector<double> stream;
    int64_t largest = 0;
    for(size_t block = 0; block < c.sizes.size(); ++block)
    {
      SCOPED_TRACE("case " + std::to_string(&c - cases) + ", block " + std::to_string(block));
      const int64_t size = c.sizes[block];
      // Reserved sizes count as well as processed ones, since both grow the arrays and neither
      // shrinks them.
      largest = std::max(largest, std::abs(size));
      if(size < 0)
        probe.reserve_block(-size);
      else
      {
        probe.process(size);
        // Probe passes its input through, so input and output streams are the same.
        EXPECT_EQ(probe.seen_input_history, expected_history(stream, c.input_history));
        // Output history holds even in blocks shorter than it: after blocks of 1 and 1, a history
        // of 3 must be 0, 1, 2.
        EXPECT_EQ(probe.seen_output_history, expected_history(stream, c.output_history));
        for(int64_t i = 0; i < size; ++i)
          stream.push_back(source.next - static_cast<double>(size - i));
        // The source's next value has already moved past the block, so the loop above counts back
        // from it: after a first block of 64 it is 65, and the samples are 65 - 64 = 1 up to 64.
        EXPECT_EQ(probe.seen_input, std::vector<double>(stream.end() - size, stream.end()));
      }

      // For the sizes 32, -64, 64, -16, 64 the capacity goes 32, 64, 64, 64, 64.
      EXPECT_EQ(probe.get_output_capacity(0), largest);
      // Reading in place works only if the source keeps at least as much history in front of its
      // block as the probe wants. Otherwise the probe needs an array of its own, which grows like
      // its output.
      const bool in_place = c.input_history <= c.source_output_history;
      EXPECT_EQ(probe.get_input_capacity(0), in_place ? 0 : largest);
      EXPECT_EQ(probe.get_input_array(0) == source.get_output_array(0), in_place);
    }
  }
}

TEST(TypedBaseFilter, RebuildDropsHistory)
{
  struct Case
  {
    const char* name;
    std::function<void(Probe&, RampSource&)> change;
    bool keeps_inputs;
    bool keeps_outputs;
  };
  // Setting a rate drops both sides even if the value is the same, while setting an unchanged port
  // count drops nothing. A changed count drops only the side it belongs to.
  const Case cases[] = {
      {"reconfigure", [](Probe& p, RampSource&) { p.reconfigure(); }, false, false},
      {"input rate", [](Probe& p, RampSource&) { p.set_input_sampling_rate(rate); }, false, false},
      {"output rate", [](Probe& p, RampSource&) { p.set_output_sampling_rate(rate); }, false, false},
      {"same output count", [](Probe& p, RampSource&) { p.set_output_port_count(1); }, true, true},
      {"other output count", [](Probe& p, RampSource&) { p.set_output_port_count(2); }, true, false},
      {"same input count", [](Probe& p, RampSource&) { p.set_input_port_count(1); }, true, true},
      {"other input count",
       [](Probe& p, RampSource& s) {
         // The added port must be connected, or the next block would throw.
         p.set_input_port_count(2);
         p.set_input_port(1, s, 0);
       },
       false, true},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    RampSource source;
    // An input history of 1 over a source that keeps none forces a copied input. Read in place,
    // its capacity would be 0 from the start and could not show a rebuild.
    Probe probe(1, 1, 1);
    set_rates(rate, source, probe);
    probe.set_input_port(0, source, 0);
    probe.process(32);
    probe.process(32);
    // Both values are 64 after two blocks of 32, so kept history cannot be mistaken for the zero
    // of a dropped one.
    const double last_input = probe.seen_input.back();
    const double last_output = probe.last_output.back();

    c.change(probe, source);
    // Checked before the next block, because processing allocates the dropped arrays again.
    EXPECT_EQ(probe.get_input_capacity(0) == 0, !c.keeps_inputs);
    EXPECT_EQ(probe.get_output_capacity(0) == 0, !c.keeps_outputs);
    EXPECT_EQ(probe.get_output_array(0) == nullptr, !c.keeps_outputs);

    // Smaller than the earlier blocks, so a kept array (32) and a new one (16) differ in capacity.
    probe.process(16);
    EXPECT_EQ(probe.seen_input_history, std::vector<double>{c.keeps_inputs ? last_input : 0.0});
    EXPECT_EQ(probe.seen_output_history, std::vector<double>{c.keeps_outputs ? last_output : 0.0});
    // A rebuilt side allocates for the new block; a kept one stays at its largest block.
    EXPECT_EQ(probe.get_input_capacity(0), c.keeps_inputs ? 32 : 16);
    EXPECT_EQ(probe.get_output_capacity(0), c.keeps_outputs ? 32 : 16);
  }
}

TEST(TypedBaseFilter, DoubleInputIsReadInPlace)
{
  RampSource source(2);
  Probe probe;
  set_rates(rate, source, probe);
  // Port 1's ramp starts at 1001, which proves that the right port is read and not just the first.
  probe.set_input_port(0, source, 1);
  probe.process(8);
  EXPECT_EQ(probe.get_input_array(0), source.get_output_array(1));
  EXPECT_EQ(probe.get_sample_type(), 4);
  EXPECT_EQ(probe.seen_input.front(), 1001.0);
}

namespace
{
  template<typename T>
  void expect_converted(const std::vector<T>& samples, const std::vector<double>& expected, int type_code)
  {
    // The source restarts its list at every block, so a block of the list's length sees the same
    // samples each time.
    TypedSource<T> source(samples);
    Probe probe;
    set_rates(rate, source, probe);
    probe.set_input_port(0, source, 0);
    EXPECT_EQ(source.get_sample_type(), type_code);
    const auto size = static_cast<int64_t>(samples.size());
    probe.process(size);
    EXPECT_EQ(probe.seen_input, expected);
    // Unlike a double input, a converted one always needs the probe's own array, even without
    // history.
    EXPECT_EQ(probe.get_input_capacity(0), size);
    // A second block reuses the array and converts again.
    probe.process(size);
    EXPECT_EQ(probe.seen_input, expected);
  }
}

TEST(TypedBaseFilter, ConversionsIntoDouble)
{
  using i16 = std::numeric_limits<int16_t>;
  using i32 = std::numeric_limits<int32_t>;
  using i64 = std::numeric_limits<int64_t>;
  // Integers are scaled by their type's negative limit: 16384 × 2^-15 = 0.5 and the minimum gives
  // exactly -1, while the int16 maximum stays just below 1.
  const double two_15 = std::ldexp(1.0, -15);
  const double two_31 = std::ldexp(1.0, -31);
  const double two_63 = std::ldexp(1.0, -63);

  expect_converted<int16_t>({16384, i16::min(), i16::max(), 1, -1, 0},
                            {0.5, -1.0, 32767 * two_15, two_15, -two_15, 0.0}, 0);
  expect_converted<int32_t>({1 << 30, i32::min(), i32::max(), 1, -3},
                            {0.5, -1.0, 2147483647 * two_31, two_31, -3 * two_31}, 1);
  // The largest int64 rounds to 2^63 before the division, and 2^53 + 1 to 2^53.
  expect_converted<int64_t>({i64::min(), int64_t{1} << 62, i64::max(), 3, (int64_t{1} << 53) + 1},
                            {-1.0, 0.5, 1.0, 3 * two_63, std::ldexp(1.0, -10)}, 2);
  // Floats are only widened: values beyond ±1 are not clipped or scaled, and the tiny 1e-40f must
  // not become 0.
  expect_converted<float>({0.1f, -2.5f, 1e-40f, std::numeric_limits<float>::max()},
                          {static_cast<double>(0.1f), -2.5, static_cast<double>(1e-40f),
                           static_cast<double>(std::numeric_limits<float>::max())},
                          3);
}

TEST(TypedBaseFilter, ConvertSamplesRoutines)
{
  // Direct use, as filters over other types would: a double block is copied unchanged.
  const double doubles[] = {0.25, -1e300, std::numeric_limits<double>::denorm_min()};
  double out[3] = {};
  // The second argument is the type code of the source samples, as get_sample_type reports it: 4
  // for double, 0 for int16_t.
  Sonel::convert_samples<double>(doubles, 4, out, 3);
  EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(doubles, doubles + 3));

  const int16_t shorts[] = {-32768, 8192};
  Sonel::convert_samples<double>(shorts, 0, out, 2);
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[1], 0.25);
}
