/*
 * Checks the endpoints that read from and write to a caller's array, then the sink that drives
 * several filters per block. The graphs are pulled: process on the last filter makes its sources
 * compute first, so one call moves samples from array to array. Sampling rates are set before the
 * first block, since requested sizes are derived from them. Endpoints advance a position with each
 * block and set_pointer rewinds it, while Probe and RampSource count their blocks to show what ran
 * and how often.
 */
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFilters.h"
#include "core/InPointerFilter.h"
#include "core/OutPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"

using Sonel::InPointerFilter;
using Sonel::OutPointerFilter;
using Sonel::PipelineGlobalSinkFilter;
using SonelTest::Probe;
using SonelTest::RampSource;
using SonelTest::set_rates;

namespace
{
  constexpr int32_t rate = 48000;

  // Counts up from first, so a sample's value gives away its place: ramp(36, 64) holds 64 to 99.
  std::vector<double> ramp(size_t size, double first = 1)
  {
    std::vector<double> values(size);
    std::iota(values.begin(), values.end(), first);
    return values;
  }

  // Copies the endpoint's current block, which may lie in the caller's array or in its own. Call
  // it after process, with a size no larger than the block just processed.
  std::vector<double> block_of(const InPointerFilter<double>& in, int32_t channel, int64_t size)
  {
    const double* samples = in.get_output_array(channel);
    return std::vector<double>(samples, samples + size);
  }
}

TEST(PointerFilters, ConstructorCountsFollowTheLayout)
{
  struct Case
  {
    bool interleaved;
    int32_t channels;
    int64_t frames;
  };
  // The same two constructor numbers swap meaning with the layout: (4, 2) is 4 channels of 2
  // frames when planar, but 4 frames of 2 channels when interleaved.
  const Case cases[] = {{false, 4, 2}, {true, 2, 4}};
  for(const auto& c : cases)
  {
    InPointerFilter<double> in(nullptr, 4, 2, c.interleaved);
    OutPointerFilter<double> out(nullptr, 4, 2, c.interleaved);
    EXPECT_EQ(in.get_channels(), c.channels);
    EXPECT_EQ(in.get_array_size(), c.frames);
    EXPECT_EQ(in.get_nb_output_ports(), c.channels);
    EXPECT_EQ(in.get_nb_input_ports(), 0);
    EXPECT_EQ(out.get_channels(), c.channels);
    EXPECT_EQ(out.get_array_size(), c.frames);
    EXPECT_EQ(out.get_nb_input_ports(), c.channels);
    EXPECT_EQ(out.get_nb_output_ports(), 0);
    EXPECT_EQ(in.get_position(), 0);
    EXPECT_EQ(in.get_sample_type(), 4);
  }
}

TEST(PointerFilters, InputPadsWithZerosPastTheEnd)
{
  // One channel starting at 0, so each sample equals its frame index.
  const auto samples = ramp(100, 0);
  InPointerFilter<double> in(samples.data(), 1, 100, false);
  in.set_output_sampling_rate(rate);

  in.process(64);
  EXPECT_EQ(block_of(in, 0, 64), ramp(64, 0));
  in.process(64);
  // The second block spans frames 64 to 127, but the array ends at 99: 36 real samples, then 28
  // zeros.
  auto expected = ramp(36, 64);
  expected.resize(64, 0.0);
  EXPECT_EQ(block_of(in, 0, 64), expected);
  // The position counts the frames asked for, not those found, so it runs on past the array's 100.
  EXPECT_EQ(in.get_position(), 128);
  in.process(64);
  EXPECT_EQ(block_of(in, 0, 64), std::vector<double>(64, 0.0));

  // A new pointer rewinds the position even when it is the same array, so the ramp starts over.
  in.set_pointer(samples.data(), 100);
  EXPECT_EQ(in.get_position(), 0);
  in.process(64);
  EXPECT_EQ(block_of(in, 0, 64), ramp(64, 0));
}

TEST(PointerFilters, WholePlanarBlocksAreReadInTheCallersArrayAndNothingIsWrittenThere)
{
  const std::vector<double> samples = ramp(200, 0);
  const std::vector<double> copy = samples;
  InPointerFilter<double> in(samples.data(), 2, 100, false);
  in.set_output_sampling_rate(rate);
  // Without input history the consumer has no need for samples in front of the block, so it can
  // read the endpoint's array directly.
  Probe consumer(2, 0);
  set_rates(rate, consumer);
  consumer.set_input_port(0, in, 0);
  consumer.set_input_port(1, in, 1);

  // Whole blocks: channel 1 starts at frame 100 of the array, each block 32 frames further on.
  for(int64_t position : {0, 32, 64})
  {
    consumer.process(32);
    EXPECT_EQ(in.get_output_array(0), samples.data() + position);
    EXPECT_EQ(in.get_output_array(1), samples.data() + 100 + position);
    // The same address at both ends shows that neither the endpoint nor the consumer made a copy.
    EXPECT_EQ(consumer.get_input_array(1), samples.data() + 100 + position);
  }
  // Past the end: the endpoint's own array, zero-padded, and the caller's samples untouched.
  consumer.process(64);
  // The position is 96 here, so a 64-frame block has just 4 frames left per channel. Padding in
  // place would overwrite channel 1 from channel 0 and run off the array from channel 1, so the
  // block must lie outside the caller's range.
  const double* own = in.get_output_array(1);
  EXPECT_TRUE(own < samples.data() || own >= samples.data() + samples.size());
  // Channel 1 holds 100 to 199, so its last 4 frames are 196 to 199.
  std::vector<double> expected = ramp(4, 196);
  expected.resize(64, 0.0);
  EXPECT_EQ(block_of(in, 1, 64), expected);
  EXPECT_EQ(samples, copy);
  // And back in place once the array covers the block again.
  in.set_pointer(samples.data(), 100);
  consumer.process(64);
  EXPECT_EQ(in.get_output_array(1), samples.data() + 100);
}

TEST(PointerFilters, LayoutsRoundTrip)
{
  // Channel c of frame f holds 10 * c + f, in the layout's memory order.
  struct Case
  {
    // The constructor's arguments as passed: first and second are channels and frames when planar,
    // frames and channels when interleaved.
    bool interleaved;
    int32_t first;
    int64_t second;
    std::vector<double> array;
  };
  const Case cases[] = {
      {false, 2, 4, {0, 1, 2, 3, 10, 11, 12, 13}},
      {true, 4, 2, {0, 10, 1, 11, 2, 12, 3, 13}},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.interleaved ? "interleaved" : "planar");
    InPointerFilter<double> in(c.array.data(), c.first, c.second, c.interleaved);
    // Filled with a value that no case contains, so a sample left unwritten shows up in the
    // comparison.
    std::vector<double> result(8, -1.0);
    OutPointerFilter<double> out(result.data(), c.first, c.second, c.interleaved);
    set_rates(rate, in, out);
    out.set_input_port(0, in, 0);
    out.set_input_port(1, in, 1);
    // Only the output is processed; it pulls the input endpoint through the two connected ports.
    out.process(4);
    // Ports carry one channel each whatever the layout, so the interleaved array is split here:
    // index 3 holds 11, which is channel 1, frame 1.
    EXPECT_EQ(block_of(in, 0, 4), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(block_of(in, 1, 4), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(result, c.array);
    EXPECT_EQ(out.get_position(), 4);
  }
}

TEST(PointerFilters, OutputTruncatesAtTheEndOfEachChannel)
{
  for(const bool interleaved : {false, true})
  {
    SCOPED_TRACE(interleaved ? "interleaved" : "planar");
    RampSource source(2);
    constexpr int64_t frames = 48;
    // Room for 2 channels of 48 frames, plus 8 guard samples that must stay at -1.
    std::vector<double> array(2 * frames + 8, -1.0);
    OutPointerFilter<double> out(array.data(), interleaved ? int32_t{frames} : 2, interleaved ? 2 : frames, interleaved);
    set_rates(rate, source, out);
    out.set_input_port(0, source, 0);
    out.set_input_port(1, source, 1);
    // Asks for 16 frames more than each channel holds. They are dropped, yet the position still
    // moves by the full 64.
    out.process(64);
    EXPECT_EQ(out.get_position(), 64);
    for(int64_t f = 0; f < frames; ++f)
    {
      for(int64_t c = 0; c < 2; ++c)
      {
        // For frame 1 of channel 1 the index is 3 when interleaved and 49 when planar, and both
        // must hold 1 + 1 + 1000 = 1002.
        const auto index = interleaved ? f * 2 + c : c * frames + f;
        EXPECT_EQ(array[static_cast<size_t>(index)], 1.0 + static_cast<double>(f) + 1000.0 * static_cast<double>(c));
      }
    }
    // An overrun in the last channel or frame would land in these guard samples.
    EXPECT_EQ(std::vector<double>(array.end() - 8, array.end()), std::vector<double>(8, -1.0));

    // Full: a further block writes nothing.
    std::fill(array.begin(), array.end(), -1.0);
    // The position is already past frame 48, so the refilled array must come back unchanged while
    // the position goes from 64 to 80.
    out.process(16);
    EXPECT_EQ(array, std::vector<double>(array.size(), -1.0));
    EXPECT_EQ(out.get_position(), 80);
  }
}

// A null array with 0 frames is a valid state: the input delivers silence, the output discards its
// block, and both positions advance as usual.
TEST(PointerFilters, EndpointsWithoutArray)
{
  InPointerFilter<double> in(nullptr, 1, 0, false);
  OutPointerFilter<double> out(nullptr, 1, 0, false);
  set_rates(rate, in, out);
  out.set_input_port(0, in, 0);
  out.process(32);
  EXPECT_EQ(block_of(in, 0, 32), std::vector<double>(32, 0.0));
  EXPECT_EQ(in.get_position(), 32);
  EXPECT_EQ(out.get_position(), 32);
}

TEST(PipelineGlobalSinkFilter, SharedEndpointReadOnceAndFiltersRegisteredOnce)
{
  const auto samples = ramp(64);
  InPointerFilter<double> in(samples.data(), 1, 64, false);
  // Two readers of one endpoint: if each made it compute, the position would move by 64 per block
  // and right would get later samples than left.
  Probe gain_a, gain_b;
  std::vector<double> left(32), right(32);
  OutPointerFilter<double> out_left(left.data(), 1, 32, false), out_right(right.data(), 1, 32, false);
  PipelineGlobalSinkFilter sink;
  set_rates(rate, in, gain_a, gain_b, out_left, out_right, sink);
  gain_a.set_input_port(0, in, 0);
  gain_b.set_input_port(0, in, 0);
  out_left.set_input_port(0, gain_a, 0);
  out_right.set_input_port(0, gain_b, 0);
  sink.add_filter(out_left);
  sink.add_filter(out_right);
  // Adding a filter again leaves the list as it was, including the order of first registration.
  sink.add_filter(out_left);
  EXPECT_EQ(sink.get_filters(), (std::vector<Sonel::BaseFilter*>{&out_left, &out_right}));
  EXPECT_EQ(sink.get_sample_type(), 0);

  sink.process(32);
  EXPECT_EQ(in.get_position(), 32);
  EXPECT_EQ(left, ramp(32));
  EXPECT_EQ(right, ramp(32));

  // The plug-in's pattern: new arrays before every block.
  out_left.set_pointer(left.data(), 32);
  out_right.set_pointer(right.data(), 32);
  // Without the rewind both outputs would stand at the end of their 32 frames and write nothing.
  // The input is not rewound, so it goes on with samples 33 to 64.
  sink.process(32);
  EXPECT_EQ(in.get_position(), 64);
  EXPECT_EQ(left, ramp(32, 33));
  EXPECT_EQ(gain_a.computes, 2);
  EXPECT_EQ(gain_b.computes, 2);
}

// The request is scaled by the ratio of the filter's rate to the sink's: 20 samples at 48000
// become 20 × 96000 / 48000 = 40 at the doubled rate.
TEST(PipelineGlobalSinkFilter, RequestsScaleWithEachFiltersRate)
{
  RampSource slow, fast;
  Probe at_rate, at_double_rate;
  PipelineGlobalSinkFilter sink;
  set_rates(rate, slow, at_rate, sink);
  set_rates(2 * rate, fast, at_double_rate);
  at_rate.set_input_port(0, slow, 0);
  at_double_rate.set_input_port(0, fast, 0);
  sink.add_filter(at_rate);
  sink.add_filter(at_double_rate);
  sink.process(20);
  EXPECT_EQ(at_rate.sizes, std::vector<int64_t>{20});
  EXPECT_EQ(at_double_rate.sizes, std::vector<int64_t>{40});
}

TEST(PipelineGlobalSinkFilter, RateErrorsTouchNoRegisteredFilter)
{
  struct Case
  {
    const char* name;
    int32_t input_rate;
    int32_t output_rate;
    std::string message;
  };
  // Each row zeroes one rate and leaves the other valid, so the message must name the right side.
  const Case cases[] = {
      {"output rate 0", rate, 0,
       "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing"},
      {"input rate 0", 0, rate,
       "Input sampling rate is 0, must be non 0 to compute the size requested of the registered filters"},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    RampSource source;
    Probe probe;
    PipelineGlobalSinkFilter sink;
    set_rates(rate, source, probe, sink);
    probe.set_input_port(0, source, 0);
    sink.add_filter(probe);
    // One good block first, so the counts below stand at 1 and a further compute would be seen.
    sink.process(8);

    sink.set_input_sampling_rate(c.input_rate);
    sink.set_output_sampling_rate(c.output_rate);
    try
    {
      sink.process(8);
      // Reached only if process returns normally, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "nothing thrown";
    }
    catch(const std::runtime_error& error)
    {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    // The rates are checked before filters are marked for the block: nothing is left pending and
    // nothing has computed again.
    EXPECT_FALSE(probe.is_pending() || source.is_pending());
    EXPECT_EQ(probe.computes, 1);
    EXPECT_EQ(source.computes, 1);
  }
}

TEST(PipelineGlobalSinkFilter, ErrorStopsTheFiltersRegisteredAfter)
{
  RampSource source;
  // broken has two input ports but only port 0 gets connected, which makes its block throw.
  Probe broken(2), fine;
  PipelineGlobalSinkFilter sink;
  set_rates(rate, source, broken, fine, sink);
  broken.set_input_port(0, source, 0);
  fine.set_input_port(0, source, 0);
  sink.add_filter(broken);
  sink.add_filter(fine);
  EXPECT_THROW(sink.process(8), std::runtime_error);
  // The source already ran for port 0 of broken. fine comes later in the registration order, so it
  // stays pending and never computes.
  EXPECT_EQ(source.computes, 1);
  EXPECT_EQ(fine.computes, 0);
  EXPECT_TRUE(broken.is_pending());
  EXPECT_TRUE(fine.is_pending());
}

TEST(PipelineGlobalSinkFilter, ErrorInTheCachedOrderLeavesTheRestPending)
{
  RampSource source;
  Probe first, broken, last;
  PipelineGlobalSinkFilter sink;
  set_rates(rate, source, first, broken, last, sink);
  first.set_input_port(0, source, 0);
  broken.set_input_port(0, first, 0);
  last.set_input_port(0, broken, 0);
  sink.add_filter(last);
  // A successful block first, so that the failure below hits a graph that has already run.
  sink.process(8);

  // Probe throws before it counts the block, so a failed block does not show in computes.
  broken.fails = true;
  EXPECT_THROW(sink.process(8), std::runtime_error);
  // Filters ahead of the failure have finished their block; the failing one and those fed by it
  // have not.
  EXPECT_FALSE(source.is_pending() || first.is_pending());
  EXPECT_TRUE(broken.is_pending() && last.is_pending());

  broken.fails = false;
  sink.process(8);
  EXPECT_FALSE(source.is_pending() || first.is_pending() || broken.is_pending() || last.is_pending());
  // first ran in all three blocks, last only in the first and third. The source does not replay
  // the failed block's samples 9 to 16, so last resumes at 17.
  EXPECT_EQ(first.computes, 3);
  EXPECT_EQ(last.computes, 2);
  EXPECT_EQ(last.last_output[0], 17.0);  // the third block's first sample
}

TEST(PipelineGlobalSinkFilter, RewiredGraphsComputeOnceInTheirNewShapeFromTheNextBlock)
{
  RampSource first, second;
  Probe shared, left(1), right(2);
  PipelineGlobalSinkFilter sink;
  set_rates(rate, first, second, shared, left, right, sink);
  // first reaches right by two paths, through shared and directly, and shared itself has two
  // readers. Each must still compute once per block.
  shared.set_input_port(0, first, 0);
  left.set_input_port(0, shared, 0);
  right.set_input_port(0, shared, 0);
  right.set_input_port(1, first, 0);
  sink.add_filter(left);
  sink.add_filter(right);

  sink.process(8);
  EXPECT_EQ(first.computes, 1);
  EXPECT_EQ(shared.computes, 1);
  EXPECT_EQ(right.last_output[0], 2.0);  // shared (1) + first (1)

  // A new source for the shared filter: the old one stops, the new one runs once.
  shared.set_input_port(0, second, 0);
  sink.process(8);
  EXPECT_EQ(second.computes, 1);
  EXPECT_EQ(first.computes, 2);  // still read by right's port 1
  EXPECT_EQ(shared.computes, 2);
  EXPECT_EQ(left.last_output[0], 1.0);
  // second starts its ramp at 1 while first is in its second block of 8, at 9.
  EXPECT_EQ(right.last_output[0], 1.0 + 9.0);

  // A port that loses its source is reported as before, then the graph runs again once mended.
  right.set_input_port_count(3);
  try
  {
    sink.process(8);
    ADD_FAILURE() << "nothing thrown";
  }
  catch(const std::runtime_error& error)
  {
    EXPECT_EQ(std::string(error.what()), "Input port 2 is not connected");
  }
  right.set_input_port(2, second, 0);
  sink.process(8);
  // The failed block counts for shared and second, which ran before right threw: shared goes 1, 2,
  // 3, 4. right computed in the other three blocks only.
  EXPECT_EQ(shared.computes, 4);
  EXPECT_EQ(second.computes, 3);
  EXPECT_EQ(right.computes, 3);
  EXPECT_FALSE(left.is_pending() || right.is_pending() || shared.is_pending());

  // A filter at another rate is still asked for its own size.
  Probe fast;
  set_rates(2 * rate, fast);
  RampSource fast_source;
  set_rates(2 * rate, fast_source);
  fast.set_input_port(0, fast_source, 0);
  // Registered after the sink has run, the filter joins from the next block: 8 samples at the
  // sink's rate are 16 at double the rate.
  sink.add_filter(fast);
  sink.process(8);
  EXPECT_EQ(fast.sizes, std::vector<int64_t>{16});
  EXPECT_EQ(shared.computes, 5);
}
