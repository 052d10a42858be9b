// Two sections' detectors under a sink, fused or apart, and the input no detector may choke on: what the
// tests of DetectorChain and DetectorPair share.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "HeldCurve.h"
#include "core/InPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "filters/DetectorChain.h"
#include "filters/DetectorPair.h"
#include "filters/GainColoredExpanderFilter.h"

namespace Sonel::Testing
{
  /// The expander's curve with a small table.
  template<typename T>
  struct SmallExpander final : GainColoredExpanderFilter<T>
  {
    SmallExpander() : GainColoredExpanderFilter<T>(1, 4096, 64) {}
  };
  /// A plain curve whose refill can be held.
  struct SmallHeldCurve final : Testing::HeldCurve
  {
    SmallHeldCurve() : HeldCurve(256, 16) {}
  };

  /// The outputs a fixture's sink is given, and its blocks answer: every member's, or only those at the ends
  /// of its graph (a fused loop then need store no more than the ends and the members' histories).
  enum class Reads
  {
    members,
    ends
  };

  /// Section `s`'s settings (0 or 1: two of different speeds and curves), its table made.
  template<typename T, typename Curve>
  void set_section(int s, PowerFilter<T>& power, Curve& curve, AttackReleaseFilter<T>& smoother)
  {
    power.set_memory(s == 0 ? 0.99 : 0.9);
    curve.set_threshold(s == 0 ? 0.01 : 0.1);
    if constexpr(std::is_base_of_v<GainColoredExpanderFilter<T>, Curve>)
    {
      curve.set_ratio(s == 0 ? 4 : 0.5);
      curve.set_softness(s == 0 ? 0.01 : 1);
      curve.set_color(s == 0 ? 0.3 : -0.2);
      curve.set_quality(0.1);
    }
    smoother.set_attack(s == 0 ? 0.9 : 0.5);
    smoother.set_release(s == 0 ? 0.999 : 0.95);
    curve.wait_for_table();
  }

  /// Two sections' detectors fed by a two-channel planar input, with different settings each,
  /// their smoothers (or every member) registered with a sink; fused as the pair (2), the first chain
  /// alone (1) or not (0).
  template<typename T, typename Curve>
  struct Detectors
  {
    InPointerFilter<double> in;
    PowerFilter<T> power[2];
    Curve curve[2];
    AttackReleaseFilter<T> smoother[2];
    DetectorChain<T> chain[2]{{power[0], curve[0], smoother[0]}, {power[1], curve[1], smoother[1]}};
    DetectorPair<T> pair{chain[0], chain[1]};
    PipelineGlobalSinkFilter sink;

    const Reads reads;

    Detectors(const std::vector<double>& planar, int fused, Reads reads = Reads::members)
      : in(planar.data(), 2, static_cast<int64_t>(planar.size() / 2), false), reads(reads)
    {
      in.set_input_sampling_rate(48000);
      in.set_output_sampling_rate(48000);
      sink.set_input_sampling_rate(48000);
      for(int s = 0; s < 2; ++s)
      {
        for(BaseFilter* filter : chain[s].members())
        {
          filter->set_input_sampling_rate(48000);
          filter->set_output_sampling_rate(48000);
        }
        power[s].set_input_port(0, in, s);
        curve[s].set_input_port(0, power[s], 0);
        smoother[s].set_input_port(0, curve[s], 0);
        set_section(s, power[s], curve[s], smoother[s]);
        sink.add_filter(smoother[s]);
      }
      for(int s = 0; reads == Reads::members && s < 2; ++s)
      {
        for(BaseFilter* member : chain[s].members())
          sink.add_filter(*member);
      }
      if(fused == 2)
        sink.add_fused_group(pair);
      if(fused == 1)
        sink.add_fused_group(chain[0]);
    }

    /// Every member's outputs of a block (the smoothers' alone for the ends), concatenated.
    std::vector<T> block(int64_t size)
    {
      sink.process(size);
      std::vector<T> all;
      for(const DetectorChain<T>& detector : chain)
      {
        for(const BaseFilter* member : reads == Reads::members ? detector.members() : detector.members().last(1))
        {
          const T* out = static_cast<const TypedBaseFilter<T>*>(member)->get_output_array(0);
          all.insert(all.end(), out, out + size);
        }
      }
      return all;
    }
  };

  /// Noise at levels across both thresholds, with the samples no detector may choke on.
  inline std::vector<double> awkward_input(size_t frames)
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

  /// A fixture made `fused` and `apart` (its constructor's second argument, `more` after it) gives the same
  /// bits for the awkward input in blocks of several sizes.
  template<class Fixture, class Mode, class... More>
  void expect_same_blocks(Mode fused, Mode apart, More... more)
  {
    const std::vector<int64_t> blocks{512, 1, 300, 64, 123};
    size_t frames = 0;
    for(const int64_t size : blocks)
      frames += static_cast<size_t>(size);
    const std::vector<double> input = awkward_input(frames);
    Fixture together(input, fused, more...);
    Fixture separate(input, apart, more...);
    for(const int64_t size : blocks)
      ASSERT_TRUE(same_bits(together.block(size), separate.block(size))) << "block of " << size;
  }

  template<typename T>
  void expect_fused_equals_apart(int fused)
  {
    for(const Reads reads : {Reads::members, Reads::ends})
    {
      SCOPED_TRACE(reads == Reads::members ? "every member read" : "the ends read");
      expect_same_blocks<Detectors<T, SmallExpander<T>>>(fused, 0, reads);
    }
  }
}
