// The linked detection in one loop against its filters one by one: both power estimates, their sum, and one
// curve and smoother reading it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Detectors.h"
#include "filters/LinkedDetector.h"
#include "filters/SumFilter.h"

using namespace Sonel;
using namespace Sonel::Testing;

namespace
{
  /// A two-channel planar input through the linked detection, its smoother (or every member) registered
  /// with a sink, the group registered or not.
  template<typename T, typename Curve>
  struct Linked
  {
    InPointerFilter<double> in;
    PowerFilter<T> power[2];
    SumFilter<T> sum;
    Curve curve;
    AttackReleaseFilter<T> smoother;
    LinkedDetector<T> group{power[0], power[1], sum, curve, smoother};
    PipelineGlobalSinkFilter sink;

    const Reads reads;

    Linked(const std::vector<double>& planar, bool fused, Reads reads = Reads::members)
      : in(planar.data(), 2, static_cast<int64_t>(planar.size() / 2), false), reads(reads)
    {
      for(BaseFilter* filter : {static_cast<BaseFilter*>(&in), static_cast<BaseFilter*>(&sink)})
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(BaseFilter* filter : group.members())
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      for(int s = 0; s < 2; ++s)
      {
        power[s].set_input_port(0, in, s);
        power[s].set_memory(s == 0 ? 0.99 : 0.9);
        sum.set_input_port(s, power[s], 0);
      }
      curve.set_input_port(0, sum, 0);
      smoother.set_input_port(0, curve, 0);
      curve.set_threshold(0.01);
      if constexpr(std::is_base_of_v<GainColoredExpanderFilter<T>, Curve>)
      {
        curve.set_ratio(4);
        curve.set_softness(0.01);
        curve.set_color(0.3);
        curve.set_quality(0.1);
      }
      smoother.set_attack(0.9);
      smoother.set_release(0.999);
      curve.wait_for_table();
      sink.add_filter(smoother);
      for(BaseFilter* member : group.members())
      {
        if(reads == Reads::members)
          sink.add_filter(*member);
      }
      if(fused)
        sink.add_fused_group(group);
    }

    /// Every member's outputs of a block (the smoother's alone for the ends), concatenated.
    std::vector<T> block(int64_t size)
    {
      sink.process(size);
      std::vector<T> all;
      for(const BaseFilter* member : reads == Reads::members ? group.members() : group.members().last(1))
      {
        const T* out = static_cast<const TypedBaseFilter<T>*>(member)->get_output_array(0);
        all.insert(all.end(), out, out + size);
      }
      return all;
    }

    bool planned_fused() const
    {
      return sink.describe_plan([](const BaseFilter&) { return std::string("f"); }).find('{') != std::string::npos;
    }
  };
}

TEST(LinkedDetector, FusedGivesTheBitsOfTheFiltersApart)
{
  for(const Reads reads : {Reads::members, Reads::ends})
  {
    SCOPED_TRACE(reads == Reads::members ? "every member read" : "the ends read");
    {
      SCOPED_TRACE("double");
      expect_same_blocks<Linked<double, SmallExpander<double>>>(true, false, reads);
    }
    {
      SCOPED_TRACE("float");
      expect_same_blocks<Linked<float, SmallExpander<float>>>(true, false, reads);
    }
  }
  // Planned as one loop, so that the comparison above is with the fused one.
  const std::vector<double> input = awkward_input(600);
  Linked<double, SmallExpander<double>> linked(input, true);
  linked.block(64);
  EXPECT_TRUE(linked.planned_fused());
}

TEST(LinkedDetector, ARefillingCurveIsEvaluatedDirectlyBetweenTheFusedRecursions)
{
  // Between table entries the direct path differs from the table: a table read where the curve should
  // have been evaluated would show.
  using Detection = Linked<double, SmallHeldCurve>;
  const std::vector<double> input = awkward_input(600);
  for(const Reads reads : {Reads::members, Reads::ends})
  {
    SCOPED_TRACE(reads == Reads::members ? "every member read" : "the ends read");
    Detection fused(input, true, reads);
    Detection apart(input, false, reads);
    for(Detection* d : {&fused, &apart})
    {
      d->curve.hold();
      d->curve.set_ratio(3);
      d->curve.wait_until_worker_held();
    }
    EXPECT_TRUE(same_bits(fused.block(300), apart.block(300)));
    for(Detection* d : {&fused, &apart})
    {
      d->curve.open();
      d->curve.wait_for_table();
    }
    EXPECT_TRUE(same_bits(fused.block(300), apart.block(300)));
  }
}
