#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/InPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "filters/GainMixGroup.h"
#include "filters/MiddleSideScaleGroup.h"

using namespace Sonel;

namespace
{
  /// A block through the sink, and the outputs of `members`, concatenated.
  std::vector<double> outputs_of(PipelineGlobalSinkFilter& sink, std::span<BaseFilter* const> members, int64_t size)
  {
    // The sink has to run before the arrays are read: they hold the outputs of the latest block,
    // and only their first `size` samples belong to it.
    sink.process(size);
    std::vector<double> all;
    for(const BaseFilter* member : members)
    {
      // The cast is unchecked, so a group passed here may only have members that are double
      // filters, as the groups of this test are.
      const auto* filter = static_cast<const TypedBaseFilter<double>*>(member);
      for(int32_t port = 0; port < filter->get_nb_output_ports(); ++port)
        all.insert(all.end(), filter->get_output_array(port), filter->get_output_array(port) + size);
    }
    return all;
  }

  // The lengths add up to 587 frames, which is also how awkward_input sizes its channels. Lengths
  // such as 7 and 3 are no multiple of a vector width, so the handling of leftover samples is
  // compared too.
  const std::vector<int64_t> blocks{512, 1, 7, 64, 3};

  /// The blocks through a graph with its group and one without, bit for bit, NaNs included.
  template<typename Graph>
  void expect_same_bits(Graph& together, Graph& apart)
  {
    for(const int64_t size : blocks)
    {
      // Both graphs move on through their input with each call, so they must be given the same
      // sizes in the same order.
      const std::vector<double> a = together.block(size), b = apart.block(size);
      ASSERT_EQ(a.size(), b.size());
      // Comparing with == would call a NaN different from itself and take -0.0 for 0.0; the bytes
      // settle both cases.
      ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "block of " << size;
    }
  }

  /// Gains and audio (planar: gain 1, audio 1, gain 2, audio 2) through the gain stage (through
  /// middle/side back and its scale when asked), the mix taking its dry inputs from the audio; both
  /// groups registered when asked, as a plug-in with both modes would. The sink is given every member, or
  /// the mix alone: a fused loop then need store no more than the mix and the gain's history.
  struct Stage
  {
    InPointerFilter<double> in;
    ApplyGainFilter<double> gain{2};
    VolumeFilter<double> volume1{1}, volume2{1};
    MiddleSideFilter<double> matrix;
    VolumeFilter<double> scale{2};
    DryWetFilter<double> mix{2};
    GainMixGroup<double> plain_group{gain, volume1, volume2, mix};
    GainMixGroup<double> matrix_group{gain, volume1, volume2, matrix, scale, mix};
    GainMixGroup<double>& group;
    PipelineGlobalSinkFilter sink;
    const bool members_read;

    Stage(const std::vector<double>& planar, bool fused, bool through_matrix = false, bool members_read = true)
      : in(planar.data(), 4, static_cast<int64_t>(planar.size() / 4), false),
        group(through_matrix ? matrix_group : plain_group), members_read(members_read)
    {
      for(BaseFilter* filter : matrix_group.members())
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(BaseFilter* filter : {static_cast<BaseFilter*>(&in), static_cast<BaseFilter*>(&sink)})
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(int32_t port = 0; port < 4; ++port)
        gain.set_input_port(port, in, port);
      volume1.set_input_port(0, gain, 0);
      volume2.set_input_port(0, gain, 1);
      matrix.set_input_port(0, volume1, 0);
      matrix.set_input_port(1, volume2, 0);
      scale.set_input_port(0, matrix, 0);
      scale.set_input_port(1, matrix, 1);
      mix.set_input_port(0, through_matrix ? static_cast<BaseFilter&>(scale) : volume1, 0);
      mix.set_input_port(1, in, 1);
      mix.set_input_port(2, through_matrix ? static_cast<BaseFilter&>(scale) : volume2, through_matrix ? 1 : 0);
      mix.set_input_port(3, in, 3);
      volume1.set_volume(1.4125375446227544);
      volume2.set_volume(0.3);
      scale.set_volume(std::sqrt(0.5));
      mix.set_dry(0.8);
      sink.add_filter(mix);
      for(BaseFilter* member : group.members())
      {
        if(members_read)
          sink.add_filter(*member);
      }
      if(fused)
      {
        sink.add_fused_group(plain_group);
        sink.add_fused_group(matrix_group);
      }
    }

    /// Every member's outputs of a block (only the mix's when `all_members` is false or the members are not
    /// read), concatenated, then the gain's history: its last samples, kept whatever is read.
    std::vector<double> block(int64_t size, bool all_members = true)
    {
      std::vector<double> all =
          outputs_of(sink, all_members && members_read ? group.members() : group.members().last(1), size);
      for(int32_t port = 0; port < 2 && size > 0; ++port)
        all.push_back(gain.get_output_array(port)[size - 1]);
      return all;
    }
  };

  /// Four channels of the blocks' frames: noise, with the samples no stage may choke on.
  std::vector<double> awkward_input()
  {
    size_t frames = 0;
    for(const int64_t size : blocks)
      frames += static_cast<size_t>(size);
    // The fixed seed gives both graphs, and every run, the same noise.
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> value(-2, 2);
    std::vector<double> planar(4 * frames);
    for(double& sample : planar)
      sample = value(generator);
    using limits = std::numeric_limits<double>;
    const double specials[] = {limits::quiet_NaN(), limits::infinity(), -limits::infinity(), limits::max(),
                               limits::denorm_min(), limits::min(), 0.0, -0.0, limits::lowest()};
    for(size_t k = 0; k < std::size(specials); ++k)
    {
      // Special k lands on frame 5 + 29k + channel: infinity (k = 1) on frames 34 to 37 of
      // channels 0 to 3. The shift lets a special meet ordinary values on the other channels; the
      // last one, on frame 240, is still inside the first block of 512.
      for(size_t channel = 0; channel < 4; ++channel)
        planar[channel * frames + 5 + 29 * k + channel] = specials[k];
    }
    return planar;
  }
}

TEST(GainMixGroup, FusedGivesTheBitsOfTheFiltersApart)
{
  const std::vector<double> input = awkward_input();
  for(const bool through_matrix : {false, true})
  {
    for(const bool members_read : {true, false})
    {
      SCOPED_TRACE(std::string(through_matrix ? "through middle/side" : "left/right") +
                   (members_read ? ", every member read" : ", the mix read"));
      Stage together(input, true, through_matrix, members_read);
      Stage apart(input, false, through_matrix, members_read);
      ASSERT_TRUE(together.group.connected());
      // The other mode's group shares the members but is not wired.
      ASSERT_FALSE((through_matrix ? together.plain_group : together.matrix_group).connected());
      expect_same_bits(together, apart);
    }
  }
}

TEST(GainMixGroup, OtherWiringsAreNotTheGroup)
{
  const std::vector<double> input(4 * 16, 0.5);
  const struct
  {
    const char* name;
    void (*rewire)(Stage&);
  } cases[] = {
      {"the mix reading the gain past a volume", [](Stage& s) { s.mix.set_input_port(0, s.gain, 0); }},
      {"a volume reading the other channel", [](Stage& s) { s.volume2.set_input_port(0, s.gain, 0); }},
      {"the volumes crossed into the mix", [](Stage& s) {
         s.mix.set_input_port(0, s.volume2, 0);
         s.mix.set_input_port(2, s.volume1, 0);
       }},
      {"the matrix without its scale", [](Stage& s) {
         s.mix.set_input_port(0, s.matrix, 0);
         s.mix.set_input_port(2, s.matrix, 1);
       }},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The groups are registered before the rewiring, so the sink has to cope with a group whose
    // wiring changes afterwards.
    Stage fused(input, true);
    Stage apart(input, false);
    c.rewire(fused);
    c.rewire(apart);
    EXPECT_FALSE(fused.plain_group.connected());
    EXPECT_FALSE(fused.matrix_group.connected());
    // Only the mix is compared, since a rewiring can leave a member that the mix no longer draws
    // from, such as volume1 in the first case. The input is finite, so == is enough here.
    EXPECT_EQ(fused.block(16, false), apart.block(16, false));
  }
}

namespace
{
  /// Audio and detection (planar: audio left, right, detection left, right) into middle/side, the
  /// four outputs scaled; the group registered when asked, the sink given every member or the scale alone.
  struct WayIn
  {
    InPointerFilter<double> in;
    MiddleSideFilter<double> audio, detection;
    VolumeFilter<double> scale{4};
    MiddleSideScaleGroup<double> group{audio, detection, scale};
    PipelineGlobalSinkFilter sink;
    const bool members_read;

    WayIn(const std::vector<double>& planar, bool fused, bool members_read = true)
      : in(planar.data(), 4, static_cast<int64_t>(planar.size() / 4), false), members_read(members_read)
    {
      for(BaseFilter* filter : {static_cast<BaseFilter*>(&in), static_cast<BaseFilter*>(&sink),
                                static_cast<BaseFilter*>(&audio), static_cast<BaseFilter*>(&detection),
                                static_cast<BaseFilter*>(&scale)})
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(int32_t port = 0; port < 2; ++port)
      {
        audio.set_input_port(port, in, port);
        detection.set_input_port(port, in, 2 + port);
        scale.set_input_port(port, audio, port);
        scale.set_input_port(2 + port, detection, port);
      }
      scale.set_volume(std::sqrt(0.5));
      sink.add_filter(scale);
      for(BaseFilter* member : group.members())
      {
        if(members_read)
          sink.add_filter(*member);
      }
      if(fused)
        sink.add_fused_group(group);
    }

    std::vector<double> block(int64_t size)
    {
      return outputs_of(sink, members_read ? group.members() : group.members().last(1), size);
    }
  };
}

TEST(MiddleSideScaleGroup, FusedGivesTheBitsOfTheFiltersApartAndOnlyAsWired)
{
  const std::vector<double> input = awkward_input();
  for(const bool members_read : {true, false})
  {
    SCOPED_TRACE(members_read ? "every member read" : "the scale read");
    WayIn together(input, true, members_read);
    WayIn apart(input, false, members_read);
    expect_same_bits(together, apart);
  }
  WayIn together(input, true);
  ASSERT_TRUE(together.group.connected());
  // The scale reading the matrices' outputs in another order is no longer the group.
  together.scale.set_input_port(0, together.audio, 1);
  together.scale.set_input_port(1, together.audio, 0);
  EXPECT_FALSE(together.group.connected());
}
