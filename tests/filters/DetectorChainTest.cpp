#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/InPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "filters/DetectorChain.h"
#include "HeldCurve.h"
#include "filters/GainColoredExpanderFilter.h"

using namespace Sonel;

namespace
{
  /// Two sections' detectors fed by a two-channel planar input, with different settings each,
  /// their smoothers registered with a sink; `fused` of them registered as chains.
  template<typename T>
  struct Detectors
  {
    InPointerFilter<double> in;
    PowerFilter<T> power[2];
    GainColoredExpanderFilter<T> curve[2]{{1, 4096, 64}, {1, 4096, 64}};
    AttackReleaseFilter<T> smoother[2];
    DetectorChain<T> chain[2]{{power[0], curve[0], smoother[0]}, {power[1], curve[1], smoother[1]}};
    PipelineGlobalSinkFilter sink;

    Detectors(const std::vector<double>& planar, int fused)
      : in(planar.data(), 2, static_cast<int64_t>(planar.size() / 2), false)
    {
      in.set_input_sampling_rate(48000);
      in.set_output_sampling_rate(48000);
      sink.set_input_sampling_rate(48000);
      for(int s = 0; s < 2; ++s)
      {
        for(TypedBaseFilter<T>* filter : {static_cast<TypedBaseFilter<T>*>(&power[s]), static_cast<TypedBaseFilter<T>*>(&curve[s]),
                                           static_cast<TypedBaseFilter<T>*>(&smoother[s])})
        {
          filter->set_input_sampling_rate(48000);
          filter->set_output_sampling_rate(48000);
        }
        power[s].set_input_port(0, in, s);
        curve[s].set_input_port(0, power[s], 0);
        smoother[s].set_input_port(0, curve[s], 0);
        power[s].set_memory(s == 0 ? 0.99 : 0.9);
        curve[s].set_threshold(s == 0 ? 0.01 : 0.1);
        curve[s].set_ratio(s == 0 ? 4 : 0.5);
        curve[s].set_softness(s == 0 ? 0.01 : 1);
        curve[s].set_color(s == 0 ? 0.3 : -0.2);
        curve[s].set_quality(0.1);
        smoother[s].set_attack(s == 0 ? 0.9 : 0.5);
        smoother[s].set_release(s == 0 ? 0.999 : 0.95);
        curve[s].wait_for_table();
        sink.add_filter(smoother[s]);
      }
      for(int s = 0; s < fused; ++s)
        sink.add_fused_chain(chain[s]);
    }

    /// Every member's outputs of a block, concatenated.
    std::vector<T> outputs(int64_t size) const
    {
      std::vector<T> all;
      for(int s = 0; s < 2; ++s)
      {
        for(const TypedBaseFilter<T>* filter : {static_cast<const TypedBaseFilter<T>*>(&power[s]),
                                                 static_cast<const TypedBaseFilter<T>*>(&curve[s]),
                                                 static_cast<const TypedBaseFilter<T>*>(&smoother[s])})
          all.insert(all.end(), filter->get_output_array(0), filter->get_output_array(0) + size);
      }
      return all;
    }
  };

  /// Noise at levels across both thresholds, with the samples no detector may choke on.
  std::vector<double> awkward_input(size_t frames)
  {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<double> planar(2 * frames);
    for(size_t i = 0; i < planar.size(); ++i)
    {
      const double level = (i / 97) % 3 == 0 ? 1.0 : (i / 97) % 3 == 1 ? 0.03 : 12.0;
      planar[i] = level * value(generator);
    }
    using limits = std::numeric_limits<double>;
    const double specials[] = {limits::quiet_NaN(), limits::infinity(), -limits::infinity(), limits::max(), 1e160,
                               limits::denorm_min(), 1e-30, 0.0, -0.0, limits::lowest()};
    for(size_t k = 0; k < std::size(specials); ++k)
    {
      planar[37 + 53 * k] = specials[k];
      planar[frames + 41 + 61 * k] = specials[k];
    }
    return planar;
  }

  // Bit for bit, NaNs included.
  template<typename T>
  bool same_bits(const std::vector<T>& a, const std::vector<T>& b)
  {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
  }

  template<typename T>
  void expect_fused_equals_apart(int fused)
  {
    const std::vector<int64_t> blocks{512, 1, 300, 64, 123};
    size_t frames = 0;
    for(const int64_t size : blocks)
      frames += static_cast<size_t>(size);
    const std::vector<double> input = awkward_input(frames);
    Detectors<T> together(input, fused);
    Detectors<T> apart(input, 0);
    for(const int64_t size : blocks)
    {
      together.sink.process(size);
      apart.sink.process(size);
      ASSERT_TRUE(same_bits(together.outputs(size), apart.outputs(size))) << "block of " << size;
    }
  }
}

TEST(DetectorChain, FusedSectionsGiveTheBitsOfTheFiltersApart)
{
  {
    SCOPED_TRACE("both sections together, double");
    expect_fused_equals_apart<double>(2);
  }
  {
    SCOPED_TRACE("one section fused, double");
    expect_fused_equals_apart<double>(1);
  }
  {
    SCOPED_TRACE("both sections together, float");
    expect_fused_equals_apart<float>(2);
  }
}

TEST(DetectorChain, CurveOnTheDirectPathComputesTheMembersApart)
{
  // The same detector twice, one registered as a chain; both curves' refills held, so both
  // evaluate the curve directly until let go.
  struct Detector
  {
    InPointerFilter<double> in;
    PowerFilter<double> power;
    Testing::HeldCurve curve{256, 16};
    AttackReleaseFilter<double> smoother;
    DetectorChain<double> chain{power, curve, smoother};
    PipelineGlobalSinkFilter sink;

    Detector(const std::vector<double>& samples, bool fused)
      : in(samples.data(), 1, static_cast<int64_t>(samples.size()), false)
    {
      in.set_input_sampling_rate(48000);
      in.set_output_sampling_rate(48000);
      sink.set_input_sampling_rate(48000);
      for(BaseFilter* filter : chain.members())
      {
        filter->set_input_sampling_rate(48000);
        filter->set_output_sampling_rate(48000);
      }
      power.set_input_port(0, in, 0);
      curve.set_input_port(0, power, 0);
      smoother.set_input_port(0, curve, 0);
      power.set_memory(0.5);
      smoother.set_attack(0.5);
      smoother.set_release(0.9);
      curve.set_threshold(0.5);
      curve.wait_for_table();
      sink.add_filter(smoother);
      if(fused)
        sink.add_fused_chain(chain);
    }
  };
  std::vector<double> samples(600);
  for(size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(0.01 * static_cast<double>(i)) * 3;
  Detector fused(samples, true);
  Detector apart(samples, false);
  const auto same_block = [&](int64_t size) {
    fused.sink.process(size);
    apart.sink.process(size);
    return std::memcmp(fused.smoother.get_output_array(0), apart.smoother.get_output_array(0),
                       static_cast<size_t>(size) * sizeof(double)) == 0;
  };
  for(Detector* d : {&fused, &apart})
  {
    d->curve.hold();
    d->curve.set_ratio(3);
    d->curve.wait_until_worker_held();
  }
  // Between table entries the direct path differs from the table: a fused block would show it.
  EXPECT_TRUE(same_block(300));
  for(Detector* d : {&fused, &apart})
  {
    d->curve.open();
    d->curve.wait_for_table();
  }
  EXPECT_TRUE(same_block(300));
}
