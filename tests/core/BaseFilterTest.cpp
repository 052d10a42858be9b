/*
 * Checks how connected filters pull blocks from each other, using small graphs of ramp sources and
 * probes. RampSource emits a running count from 1, so a sample's value tells which block was read,
 * and Probe sums its inputs and records what it computed and saw. Most graphs call `set_rates`
 * before connecting, since a rate mismatch makes `set_input_port` throw. Calling `process` on the
 * last filter then drives the whole graph, and the compute counts and pending flags show which
 * filters took part.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TestFilters.h"

using SonelTest::Probe;
using SonelTest::RampSource;
using SonelTest::set_rates;

namespace
{
  constexpr int32_t rate = 48000;

  // `Exception` is named by the caller and `Call` is deduced. An exception of an unrelated type
  // passes through and fails the test, and the placeholder returned when nothing is thrown matches
  // none of the expected texts.
  template<typename Exception, typename Call>
  std::string message_of(Call call)
  {
    try
    {
      call();
    }
    catch(const Exception& error)
    {
      return error.what();
    }
    return "(nothing thrown)";
  }

  // The tests compare these messages whole, so they must match the filter's wording to the letter.
  const std::string output_port_error = "Output port does not exist for this filter";
  const std::string input_port_error = "Input port doesn't exist for this filter";
  const std::string rate_error =
      "Input sample rate from this filter must be equal to the output sample rate of the connected filter";
  const std::string output_rate_error =
      "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing";
  const std::string cycle_error = "Connection refused: it would create a cycle in the filter graph";
}

TEST(BaseFilter, DiamondComputesEveryFilterOncePerCycle)
{
  RampSource source;
  Probe left, right, join(2);
  set_rates(rate, source, left, right, join);
  left.set_input_port(0, source, 0);
  right.set_input_port(0, source, 0);
  join.set_input_port(0, left, 0);
  join.set_input_port(1, right, 0);

  for(int cycle = 1; cycle <= 3; ++cycle)
  {
    join.process(16);
    EXPECT_EQ(source.computes, cycle);
    EXPECT_EQ(left.computes, cycle);
    EXPECT_EQ(right.computes, cycle);
    EXPECT_EQ(join.computes, cycle);
    // A flag left set would stop the next cycle's marking at that filter and hide the ones
    // upstream of it.
    EXPECT_FALSE(source.is_pending() || left.is_pending() || right.is_pending() || join.is_pending());
  }
  // Both branches read the same block, so the source advanced once per cycle.
  EXPECT_EQ(join.last_output.front(), 2 * 33.0);
}

// Two cycles of 8 samples end the ramp at 16, and the sum reads it through both ports, hence 2 *
// 16. A source computed once per port would have run four times.
TEST(BaseFilter, TwoInputsOnOneOutputComputeTheSourceOnce)
{
  RampSource source;
  Probe sum(2);
  set_rates(rate, source, sum);
  sum.set_input_port(0, source, 0);
  sum.set_input_port(1, source, 0);
  sum.process(8);
  sum.process(8);
  EXPECT_EQ(source.computes, 2);
  EXPECT_EQ(sum.last_output.back(), 2 * 16.0);
}

TEST(BaseFilter, NeededInputSizeFollowsTheRates)
{
  struct Case
  {
    int32_t input_rate;
    int32_t output_rate;
    int64_t size;
    int64_t expected;
  };
  // The expected size is size * input rate / output rate, rounded down: 64 * 44100 / 48000 is 58.8
  // and gives 58, while 1 * 48000 / 96000 is 0.5 and gives 0.
  const Case cases[] = {
      {48000, 48000, 64, 64}, {48000, 96000, 3, 1}, {96000, 48000, 64, 128}, {44100, 48000, 64, 58}, {48000, 96000, 1, 0},
  };
  for(const auto& c : cases)
  {
    RampSource source;
    Probe probe;
    source.set_output_sampling_rate(c.input_rate);
    probe.set_input_sampling_rate(c.input_rate);
    probe.set_output_sampling_rate(c.output_rate);
    probe.set_input_port(0, source, 0);
    probe.process(c.size);
    SCOPED_TRACE(std::to_string(c.input_rate) + " -> " + std::to_string(c.output_rate));
    EXPECT_EQ(probe.computes, 1);
    // A request of 0 samples returns before computing anything.
    EXPECT_EQ(source.sizes, c.expected == 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.expected});
    EXPECT_EQ(source.is_pending(), c.expected == 0);
  }
}

TEST(BaseFilter, SharedFilterComputesWithTheFirstRequestedSize)
{
  // `fast` runs at twice the rate, so it asks the shared source for half the block, after `slow` asked for all of it.
  RampSource source;
  Probe slow, fast, join(2);
  set_rates(rate, source, slow, fast, join);
  fast.set_output_sampling_rate(2 * rate);
  slow.set_input_port(0, source, 0);
  fast.set_input_port(0, source, 0);
  join.set_input_port(0, slow, 0);
  // The mismatch between 96000 and the join's 48000 is reported only after the connection is
  // stored, so the cycle below still pulls through `fast`.
  EXPECT_THROW(join.set_input_port(1, fast, 0), std::runtime_error);
  join.process(64);
  EXPECT_EQ(source.sizes, std::vector<int64_t>{64});
  EXPECT_EQ(fast.sizes, std::vector<int64_t>{64});
  // `fast` reads 64 * 48000 / 96000 = 32 samples of the block that `slow` already had the source
  // compute; its smaller request does not trigger a second computation.
  EXPECT_EQ(fast.seen_input.size(), 32u);
}

// Setting the input rate also fills in an output rate that is still unset, but leaves one that was
// chosen earlier alone, so a converting filter can have its rates set in either order.
TEST(BaseFilter, SettingRates)
{
  Probe probe;
  probe.set_input_sampling_rate(48000);
  EXPECT_EQ(probe.get_input_sampling_rate(), 48000);
  EXPECT_EQ(probe.get_output_sampling_rate(), 48000);

  Probe other;
  other.set_output_sampling_rate(44100);
  other.set_input_sampling_rate(48000);
  EXPECT_EQ(other.get_input_sampling_rate(), 48000);
  EXPECT_EQ(other.get_output_sampling_rate(), 44100);
}

TEST(BaseFilter, ConnectionErrorsLeaveTheTableAsItWas)
{
  struct Case
  {
    const char* name;
    int32_t input_port;
    bool portless_source;
    int32_t source_port;
    std::string message;
  };
  // The third row breaks both ports at once and expects the output port message, which pins the
  // order of the checks: the source's port comes before the filter's own.
  const Case cases[] = {
      {"negative source port", 0, false, -1, output_port_error},
      {"source port past the end", 0, false, 1, output_port_error},
      {"source without outputs, bad input port too", 5, true, 0, output_port_error},
      {"negative input port", -1, false, 0, input_port_error},
      {"input port past the end", 1, false, 0, input_port_error},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    RampSource first, second;
    Probe portless(0, 0, 0, 0);
    Probe probe;
    set_rates(rate, first, second, portless, probe);
    probe.set_input_port(0, first, 0);
    Sonel::BaseFilter& source = c.portless_source ? static_cast<Sonel::BaseFilter&>(portless) : second;
    EXPECT_EQ(message_of<std::runtime_error>([&] { probe.set_input_port(c.input_port, source, c.source_port); }),
              c.message);
    // The failed attempt names `second` or the portless filter, so finding `first` here proves
    // that the old entry was not overwritten.
    EXPECT_EQ(probe.get_connection(0), std::make_pair(static_cast<Sonel::BaseFilter*>(&first), 0));
  }

  Probe no_inputs(0);
  RampSource source;
  EXPECT_EQ(message_of<std::runtime_error>([&] { no_inputs.set_input_port(0, source, 0); }), input_port_error);
}

// Unlike a bad port, a rate mismatch throws with the new connection already in place. The probe
// then asks for 8 samples by its own equal rates, whatever the source's rate is, and receives the
// ramp from 1 to 8.
TEST(BaseFilter, RateMismatchKeepsTheConnectionAndTheCyclePullsThroughIt)
{
  RampSource source;
  Probe probe;
  source.set_output_sampling_rate(44100);
  probe.set_input_sampling_rate(rate);
  EXPECT_EQ(message_of<std::runtime_error>([&] { probe.set_input_port(0, source, 0); }), rate_error);
  EXPECT_EQ(probe.get_connection(0).first, &source);
  probe.process(8);
  EXPECT_EQ(source.computes, 1);
  EXPECT_EQ(probe.last_output.back(), 8.0);
}

TEST(BaseFilter, ConnectingAgainReplacesTheSource)
{
  RampSource first, second;
  // Starting the second ramp at 100 makes its samples impossible to confuse with those of `first`,
  // which begin at 1.
  second.next = 100;
  Probe probe;
  set_rates(rate, first, second, probe);
  probe.set_input_port(0, first, 0);
  probe.set_input_port(0, second, 0);
  probe.process(4);
  EXPECT_EQ(first.computes, 0);
  EXPECT_EQ(probe.last_output.front(), 100.0);
}

// Neither filter has been given a rate, so the needed input size cannot be worked out. The error
// must come before the source is pulled, leaving both filters pending, so that setting the rates
// is enough for the next cycle to run normally.
TEST(BaseFilter, OutputRateZero)
{
  RampSource source;
  Probe probe;
  probe.set_input_port(0, source, 0);

  // A block of 0 samples is no error and leaves everything pending for the next cycle.
  EXPECT_NO_THROW(probe.process(0));
  EXPECT_TRUE(probe.is_pending());

  EXPECT_EQ(message_of<std::runtime_error>([&] { probe.process(16); }), output_rate_error);
  EXPECT_EQ(source.computes, 0);
  EXPECT_TRUE(probe.is_pending());
  EXPECT_TRUE(source.is_pending());

  set_rates(rate, source, probe);
  probe.process(16);
  EXPECT_EQ(probe.computes, 1);
  EXPECT_EQ(source.computes, 1);
}

TEST(BaseFilter, UnconnectedPortAfterGrowingThePortCount)
{
  RampSource a, b;
  Probe probe(2), downstream;
  set_rates(rate, a, b, probe, downstream);
  probe.set_input_port(0, a, 0);
  probe.set_input_port(1, b, 0);
  downstream.set_input_port(0, probe, 0);
  downstream.process(8);

  // Growing keeps the existing connections and fills the new ports with a null filter and port -1.
  probe.set_input_port_count(4);
  EXPECT_EQ(probe.get_connection(0).first, &a);
  EXPECT_EQ(probe.get_connection(1).first, &b);
  EXPECT_EQ(probe.get_connection(2), std::make_pair(static_cast<Sonel::BaseFilter*>(nullptr), -1));

  // Ports are pulled in order: 0 and 1 have already made their sources compute when port 2 stops
  // the cycle, so the message names port 2 and never gets to port 3.
  EXPECT_EQ(message_of<std::runtime_error>([&] { downstream.process(8); }), "Input port 2 is not connected");
  // The sources computed and keep their new block; the failing filter and its consumer stay pending.
  EXPECT_EQ(a.computes, 2);
  EXPECT_EQ(b.computes, 2);
  EXPECT_FALSE(a.is_pending() || b.is_pending());
  EXPECT_TRUE(probe.is_pending());
  EXPECT_TRUE(downstream.is_pending());
  EXPECT_EQ(probe.computes, 1);
  EXPECT_EQ(probe.get_connection(3).first, nullptr);

  // Shrinking back drops the unconnected ports and the graph runs again.
  probe.set_input_port_count(2);
  downstream.process(8);
  EXPECT_EQ(probe.computes, 2);
}

// The port exists when the connection is made and disappears afterwards, so the check has to be
// repeated in the cycle. It comes before the source computes, which keeps its count at 1.
TEST(BaseFilter, LostSourcePortIsReportedInsteadOfRead)
{
  RampSource source(2);
  Probe probe;
  set_rates(rate, source, probe);
  probe.set_input_port(0, source, 1);
  probe.process(4);
  source.set_output_port_count(1);
  EXPECT_EQ(message_of<std::runtime_error>([&] { probe.process(4); }), output_port_error);
  EXPECT_EQ(source.computes, 1);
}

TEST(BaseFilter, RebuiltFilterLeftUnmarkedByAFailedCycleComputesAgain)
{
  // The failed cycle leaves `probe` pending, so the next marking stops there and does not reach
  // `source`; its arrays were dropped by the rate change, so it must compute instead of being read.
  RampSource source;
  Probe probe(2);
  set_rates(rate, source, probe);
  probe.set_input_port(0, source, 0);
  // Port 1 is not connected yet, but port 0 has already pulled samples 1 to 8 from the source.
  EXPECT_THROW(probe.process(8), std::runtime_error);
  EXPECT_EQ(source.computes, 1);

  set_rates(rate, source, probe);
  probe.set_input_port(1, source, 0);
  probe.process(8);
  EXPECT_EQ(source.computes, 2);
  // The second block starts at 9 and arrives through both ports, giving 2 * 9.
  EXPECT_EQ(probe.last_output.front(), 2 * 9.0);
}

TEST(BaseFilter, FilterThatNeverComputedHidesNoSourceWhenConnectedIn)
{
  // `fresh` has never computed (pending since construction) while `early`, which it reads, has:
  // bringing `fresh` in must not leave `early` unmarked and its previous block read again.
  for(const bool fresh_wired_first : {false, true})
  {
    SCOPED_TRACE(fresh_wired_first ? "fed before the first cycle" : "fed after the first cycle");
    RampSource source;
    Probe early, fresh, root;
    set_rates(rate, source, early, fresh, root);
    early.set_input_port(0, source, 0);
    if(fresh_wired_first)
      fresh.set_input_port(0, early, 0);
    root.set_input_port(0, early, 0);
    root.process(4);

    if(!fresh_wired_first)
      fresh.set_input_port(0, early, 0);
    root.set_input_port(0, fresh, 0);
    root.process(4);
    EXPECT_EQ(source.computes, 2);
    EXPECT_EQ(early.computes, 2);
    // 5 opens the second block of 4 samples; a stale block from `early` would show 1 here.
    EXPECT_EQ(root.seen_input.front(), 5.0);
  }
}

TEST(BaseFilter, ConnectionClosingACycleIsRefused)
{
  struct Case
  {
    const char* name;
    int loop_length;
  };
  const Case cases[] = {{"self", 1}, {"two filters", 2}, {"through a diamond", 3}};
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // head <- a <- (b, c) <- tail; closing connects `head` to the filter `loop_length` steps downstream.
    RampSource source;
    Probe head(2), a, b, d, tail(2);
    set_rates(rate, source, head, a, b, d, tail);
    head.set_input_port(0, source, 0);
    head.set_input_port(1, source, 0);
    a.set_input_port(0, head, 0);
    b.set_input_port(0, a, 0);
    d.set_input_port(0, a, 0);
    tail.set_input_port(0, b, 0);
    tail.set_input_port(1, d, 0);
    // Indexed by `loop_length` - 1: a length of 1 picks `head` itself, 2 picks `a`, and 3 picks
    // `tail`, which reaches `head` along two branches.
    Sonel::BaseFilter* downstream[] = {&head, &a, &tail};
    Sonel::BaseFilter& closing = *downstream[c.loop_length - 1];

    EXPECT_EQ(message_of<std::runtime_error>([&] { head.set_input_port(1, closing, 0); }), cycle_error);
    EXPECT_EQ(head.get_connection(1).first, &source);
    // The search leaves nothing behind: the next attempt is refused as well.
    EXPECT_EQ(message_of<std::runtime_error>([&] { a.set_input_port(0, tail, 0); }), cycle_error);
    // The refused attempts must not disturb the graph either: one cycle still computes the shared
    // filters once, although `tail` reaches them through both `b` and `d`.
    tail.process(4);
    EXPECT_EQ(source.computes, 1);
    EXPECT_EQ(head.computes, 1);
  }

  // A second path to a filter already upstream is no cycle.
  RampSource source;
  Probe a, b(2);
  set_rates(rate, source, a, b);
  a.set_input_port(0, source, 0);
  b.set_input_port(0, a, 0);
  EXPECT_NO_THROW(b.set_input_port(1, source, 0));
}

// The size is rejected before anything is marked or pulled: the flags stay clear, and the source's
// next sample is still 5, the one after the first block of 4.
TEST(BaseFilter, NegativeBlockSizeChangesNothing)
{
  RampSource source;
  Probe probe;
  set_rates(rate, source, probe);
  probe.set_input_port(0, source, 0);
  probe.process(4);
  EXPECT_THROW(probe.process(-1), std::invalid_argument);
  EXPECT_THROW(probe.process_once(-4), std::invalid_argument);
  EXPECT_FALSE(probe.is_pending() || source.is_pending());
  EXPECT_EQ(probe.computes, 1);
  EXPECT_EQ(source.next, 5.0);
}

// While `first` is disconnected, two cycles pass without touching it: its array still ends in 4.
// Once reconnected it carries on at 5, so time spent outside the graph is not caught up.
TEST(BaseFilter, UnreachableFilterKeepsItsOutputs)
{
  RampSource first, second;
  Probe probe;
  set_rates(rate, first, second, probe);
  probe.set_input_port(0, first, 0);
  probe.process(4);
  probe.set_input_port(0, second, 0);
  probe.process(4);
  probe.process(4);
  EXPECT_EQ(first.computes, 1);
  EXPECT_EQ(first.get_output_array(0)[3], 4.0);
  probe.set_input_port(0, first, 0);
  probe.process(4);
  EXPECT_EQ(first.computes, 2);
  EXPECT_EQ(probe.last_output.front(), 5.0);
}

TEST(BaseFilter, LatencyIsStored)
{
  Probe probe;
  // The value needs more than 32 bits, so a narrower field anywhere on the way would lose it.
  probe.set_latency(int64_t{1} << 40);
  EXPECT_EQ(probe.get_latency(), int64_t{1} << 40);
}
