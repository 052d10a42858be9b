// The host's samples converted in every form: the bits of the plain formulas, for every length,
// with the samples beyond the float range, NaN and the subnormals.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host/SampleConversion.h"
#include "host/SampleConversionLoops.h"

namespace
{
  // Gives random samples between -2 and 2 with a special value at every third place. The fixed
  // seed makes each call with the same count return the same samples. All sixteen specials fit
  // from 46 samples on; a count of 10 takes the first four only, the NaNs and the infinities.
  std::vector<double> awkward_results(size_t count)
  {
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> value(-2, 2);
    std::vector<double> samples(count);
    for(double& sample : samples)
      sample = value(generator);
    using limits = std::numeric_limits<double>;
    constexpr double float_max = std::numeric_limits<float>::max();
    // The product with 1 + 0x1p-26 lies about a quarter of a float step above the largest float:
    // out of range, though rounding alone would bring it back.
    const double specials[] = {limits::quiet_NaN(), -limits::quiet_NaN(), limits::infinity(), -limits::infinity(),
                               float_max, -float_max, 2 * float_max, -2 * float_max, float_max * (1 + 0x1p-26),
                               limits::max(), limits::lowest(), 1e-40, -1e-45, limits::denorm_min(), -0.0, 0.0};
    for(size_t k = 0; k < std::size(specials) && 3 * k < count; ++k)
      samples[3 * k] = specials[k];
    return samples;
  }
}

TEST(SampleConversion, EveryWayGivesTheBitsOfThePlainFormulas)
{
  constexpr double largest = std::numeric_limits<float>::max();
  std::vector<SampleConversion::Ways> ways{SampleConversion::pairs()};
  // The wide form is optional: its pointers are null where it does not exist, and then only the
  // pairs are tested.
  if(SampleConversion::wide().narrow != nullptr)
    ways.push_back(SampleConversion::wide());
  for(const int32_t frames : {0, 1, 2, 3, 4, 5, 6, 7, 9, 63, 64, 513})
  {
    const std::vector<double> first = awkward_results(static_cast<size_t>(frames) + 1);
    // The reversed copy makes the channels differ, so swapped channels show up, and moves the
    // specials to other places.
    std::vector<double> second(first.rbegin(), first.rend());
    std::vector<float> in_first(first.size()), in_second(first.size());
    for(size_t i = 0; i < first.size(); ++i)
    {
      // The argument order matters: a comparison with NaN is false, so max and min both return
      // their first argument and NaN passes through. Infinity and 2 * float_max become the largest
      // float. Clamping comes before the cast because casting a double beyond the float range is
      // undefined.
      in_first[i] = static_cast<float>(std::min(std::max(first[i], -largest), largest));
      in_second[i] = static_cast<float>(std::min(std::max(second[i], -largest), largest));
    }
    for(size_t w = 0; w < ways.size(); ++w)
    {
      SCOPED_TRACE(testing::Message() << (w == 0 ? "pairs" : "wide") << " form, " << frames << " frames");
      // One sample past the end, which must stay as it was.
      std::vector<float> out_first(first.size(), 7), out_second(first.size(), 7), alone(first.size(), 7);
      ways[w].narrow(first.data(), second.data(), out_first.data(), out_second.data(), frames);
      // A null second input and output ask for one channel alone, which must give the same bits as
      // in the pair.
      ways[w].narrow(first.data(), nullptr, alone.data(), nullptr, frames);
      std::vector<double> wide_first(first.size(), 7), wide_second(first.size(), 7);
      ways[w].widen(in_first.data(), in_second.data(), wide_first.data(), wide_second.data(), frames);
      for(size_t i = 0; i <= static_cast<size_t>(frames); ++i)
      {
        const bool past = i == static_cast<size_t>(frames);
        // Bits are compared because == would call a NaN different from itself and -0.0 equal to
        // 0.0.
        const auto bits = [](auto x) { return std::bit_cast<std::conditional_t<sizeof(x) == 4, uint32_t, uint64_t>>(x); };
        ASSERT_EQ(bits(out_first[i]), bits(past ? 7.0f : in_first[i])) << i;
        ASSERT_EQ(bits(out_second[i]), bits(past ? 7.0f : in_second[i])) << i;
        ASSERT_EQ(bits(alone[i]), bits(past ? 7.0f : in_first[i])) << i;
        ASSERT_EQ(bits(wide_first[i]), bits(past ? 7.0 : static_cast<double>(in_first[i]))) << i;
        ASSERT_EQ(bits(wide_second[i]), bits(past ? 7.0 : static_cast<double>(in_second[i]))) << i;
      }
    }
  }
}

TEST(SampleConversion, WideningTellsWhetherEverySampleIsFinite)
{
  std::vector<SampleConversion::Ways> ways{SampleConversion::pairs()};
  if(SampleConversion::wide().widen != nullptr)
    ways.push_back(SampleConversion::wide());
  constexpr float infinity = std::numeric_limits<float>::infinity();
  for(const int32_t frames : {1, 3, 8, 17, 64, 65})
  {
    for(size_t w = 0; w < ways.size(); ++w)
    {
      SCOPED_TRACE(testing::Message() << (w == 0 ? "pairs" : "wide") << " form, " << frames << " frames");
      const size_t n = static_cast<size_t>(frames);
      // The largest finite values, then each place of either channel holding a value that is not.
      std::vector<float> first(n + 1, std::numeric_limits<float>::max()), second(n + 1, -std::numeric_limits<float>::max());
      // An infinity just beyond the frames turns the answer false if a form lets that sample into
      // its check.
      first[n] = second[n] = infinity;  // one sample past the end
      std::vector<double> wide_first(n), wide_second(n);
      // The largest floats of both signs must still count as finite, which a check that adds
      // samples up in float could get wrong by overflowing.
      EXPECT_TRUE(ways[w].widen(first.data(), second.data(), wide_first.data(), wide_second.data(), frames));
      for(size_t i = 0; i < n; ++i)
      {
        for(const float bad : {infinity, -infinity, std::numeric_limits<float>::quiet_NaN()})
        {
          // Even places spoil the first channel and odd ones the second: with 3 frames, first[0],
          // second[1] and first[2]. The old value is put back each time, so exactly one sample
          // within the frames is bad per call.
          std::vector<float>& channel = i % 2 == 0 ? first : second;
          const float kept = channel[i];
          channel[i] = bad;
          EXPECT_FALSE(ways[w].widen(first.data(), second.data(), wide_first.data(), wide_second.data(), frames)) << i;
          channel[i] = kept;
        }
      }
    }
  }
}

TEST(SampleConversion, SilenceInEveryWayIsEveryBitButTheSignsClear)
{
  using Sonel::Math::Vectors::PairBits;
  std::vector<SampleConversion::Ways> ways{SampleConversion::pairs()};
  if(SampleConversion::wide().silent != nullptr)
    ways.push_back(SampleConversion::wide());
  // Zeros of both signs, then the smallest subnormal at each place in turn; one sample past the end.
  const auto check = [](auto silent, auto sample, int32_t frames) {
    using Sample = decltype(sample);
    // The sample argument only selects float or double; its value is not used.
    std::vector<Sample> samples(static_cast<size_t>(frames) + 1);
    for(size_t i = 0; i < samples.size(); ++i)
      samples[i] = i % 3 == 1 ? Sample{-0.0} : Sample{0};
    // The 1 lies beyond the frames, so a form that reads too far reports sound where there is
    // silence.
    samples.back() = 1;
    EXPECT_TRUE(silent(samples.data(), frames));
    for(size_t i = 0; i < static_cast<size_t>(frames); ++i)
    {
      const Sample zero = samples[i];
      // The smallest subnormal has only its lowest bit set. A floating-point comparison that
      // treats subnormals as zero would miss it; a test of the bits does not.
      samples[i] = std::numeric_limits<Sample>::denorm_min();
      EXPECT_FALSE(silent(samples.data(), frames)) << i;
      samples[i] = zero;
    }
  };
  for(const int32_t frames : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 513})
  {
    for(size_t w = 0; w < ways.size(); ++w)
    {
      SCOPED_TRACE(testing::Message() << (w == 0 ? "pairs" : "wide") << " form, " << frames << " frames");
      check(ways[w].silent, 0.0f, frames);
    }
    SCOPED_TRACE(testing::Message() << "64-bit samples, " << frames << " frames");
    // The 64-bit loop is called directly, once per length, since the forms' silent function is
    // given float samples here.
    check(SampleConversion::Loops::silent<PairBits, double>, 0.0, frames);
  }
}
