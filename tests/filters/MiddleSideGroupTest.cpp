// A middle/side expander's way in, detectors and gain stage as one group, against its filters one by one.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Detectors.h"
#include "filters/MiddleSideGroup.h"

using namespace Sonel;
using namespace Sonel::Testing;

namespace
{
  /// Audio and detection (planar: audio left, right, detection left, right) into middle/side, through both
  /// sections' detectors and the gain stage back out, mixed with the audio; fused, the groups registered as
  /// a plug-in registers them, the whole first. The sink is given every member, or the mix alone.
  struct Expander
  {
    InPointerFilter<double> in;
    MiddleSideFilter<double> audio, detection;
    VolumeFilter<double> scale{4};
    PowerFilter<double> power[2];
    SmallExpander<double> curve[2];
    AttackReleaseFilter<double> smoother[2];
    ApplyGainFilter<double> gain{2};
    VolumeFilter<double> makeup1{1}, makeup2{1};
    MiddleSideFilter<double> back;
    VolumeFilter<double> back_scale{2};
    DryWetFilter<double> mix{2};
    MiddleSideScaleGroup<double> way_in{audio, detection, scale};
    DetectorChain<double> chain[2]{{power[0], curve[0], smoother[0]}, {power[1], curve[1], smoother[1]}};
    DetectorPair<double> pair{chain[0], chain[1]};
    GainMixGroup<double> stage{gain, makeup1, makeup2, back, back_scale, mix};
    MiddleSideGroup whole{way_in, pair, stage};
    PipelineGlobalSinkFilter sink;
    const Reads reads;

    Expander(const std::vector<double>& planar, bool fused, Reads reads)
      : in(planar.data(), 4, static_cast<int64_t>(planar.size() / 4), false), reads(reads)
    {
      for(BaseFilter* filter : {static_cast<BaseFilter*>(&in), static_cast<BaseFilter*>(&sink)})
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(BaseFilter* filter : whole.members())
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(int32_t channel = 0; channel < 2; ++channel)
      {
        const auto s = static_cast<size_t>(channel);
        audio.set_input_port(channel, in, channel);
        detection.set_input_port(channel, in, 2 + channel);
        scale.set_input_port(channel, audio, channel);
        scale.set_input_port(2 + channel, detection, channel);
        power[s].set_input_port(0, scale, 2 + channel);
        curve[s].set_input_port(0, power[s], 0);
        smoother[s].set_input_port(0, curve[s], 0);
        gain.set_input_port(2 * channel, smoother[s], 0);
        gain.set_input_port(2 * channel + 1, scale, channel);
        back.set_input_port(channel, channel == 0 ? makeup1 : makeup2, 0);
        back_scale.set_input_port(channel, back, channel);
        mix.set_input_port(2 * channel, back_scale, channel);
        mix.set_input_port(2 * channel + 1, in, channel);
        set_section(channel, power[s], curve[s], smoother[s]);
      }
      makeup1.set_input_port(0, gain, 0);
      makeup2.set_input_port(0, gain, 1);
      scale.set_volume(std::sqrt(0.5));
      back_scale.set_volume(std::sqrt(0.5));
      makeup1.set_volume(1.4125375446227544);
      makeup2.set_volume(0.3);
      mix.set_dry(0.8);
      sink.add_filter(mix);
      for(BaseFilter* member : whole.members())
      {
        if(reads == Reads::members)
          sink.add_filter(*member);
      }
      if(fused)
      {
        sink.add_fused_group(whole);
        sink.add_fused_group(pair);
        sink.add_fused_group(stage);
        sink.add_fused_group(way_in);
      }
    }

    /// Every member's outputs of a block (the mix's alone for the ends), concatenated, then the histories
    /// kept whatever is read: the last samples of the powers and the gain.
    std::vector<double> block(int64_t size)
    {
      sink.process(size);
      std::vector<double> all;
      for(const BaseFilter* member : reads == Reads::members ? whole.members() : whole.members().last(1))
      {
        const auto* filter = static_cast<const TypedBaseFilter<double>*>(member);
        for(int32_t port = 0; port < filter->get_nb_output_ports(); ++port)
          all.insert(all.end(), filter->get_output_array(port), filter->get_output_array(port) + size);
      }
      for(int32_t channel = 0; channel < 2 && size > 0; ++channel)
      {
        all.push_back(power[static_cast<size_t>(channel)].get_output_array(0)[size - 1]);
        all.push_back(gain.get_output_array(channel)[size - 1]);
      }
      return all;
    }

    /// The plan's fused steps, one per line.
    std::string fused_steps() const
    {
      const std::string plan = sink.describe_plan([](const BaseFilter&) { return std::string("f"); });
      std::string steps;
      for(size_t start = 0, end; start < plan.size(); start = end + 1)
      {
        end = plan.find('\n', start);
        if(plan[start] == '{')
          steps += plan.substr(start, end - start + 1);
      }
      return steps;
    }
  };

  const std::vector<int64_t> blocks{512, 1, 300, 64, 123};

  /// Four channels of the blocks' frames.
  std::vector<double> input(bool awkward)
  {
    size_t frames = 0;
    for(const int64_t size : blocks)
      frames += static_cast<size_t>(size);
    if(awkward)
      return awkward_input(2 * frames);
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<double> planar(4 * frames);
    for(size_t i = 0; i < planar.size(); ++i)
      planar[i] = ((i / 89) % 2 == 0 ? 1.0 : 0.01) * value(generator);
    return planar;
  }
}

TEST(MiddleSideGroup, FusedGivesTheBitsOfTheFiltersApart)
{
  // Each group may skip the saturation where its owner vouches for the inputs; where the way in and the
  // gain stage differ in that, the way in runs its own loop.
  const struct
  {
    const char* name;
    bool way_in_bounded, stage_bounded;
  } cases[] = {{"saturating", false, false}, {"bounded", true, true}, {"the way in bounded", true, false},
               {"the gain stage bounded", false, true}};
  for(const auto& c : cases)
  {
    const std::vector<double> planar = input(!c.way_in_bounded && !c.stage_bounded);
    for(const Reads reads : {Reads::members, Reads::ends})
    {
      SCOPED_TRACE(std::string(c.name) + (reads == Reads::members ? ", every member read" : ", the mix read"));
      Expander together(planar, true, reads);
      Expander apart(planar, false, reads);
      together.way_in.set_bounded(c.way_in_bounded);
      together.stage.set_bounded(c.stage_bounded);
      for(const int64_t size : blocks)
        ASSERT_TRUE(same_bits(together.block(size), apart.block(size))) << "block of " << size;
      std::string one_step = "{f";
      for(int member = 1; member < 15; ++member)
        one_step += " f";
      EXPECT_EQ(together.fused_steps(), one_step + "}\n");
    }
  }
}
