// The host thread's floating-point environment after every call that computes: as the host left it, its
// sticky flags included, whatever values the call was given.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <limits>

#include "tests/host/HostTestSupport.h"

#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
// Set only where the compiler targets SSE; elsewhere the MXCSR code drops out and the comparison
// rests on the standard flags and rounding mode.
#define DRAVELIN_TEST_MXCSR 1
#endif

using namespace HostTest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace DravelinParams;

namespace
{
  constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double tiny = 1e-310;  // subnormal
  // Close to the largest double, so scaling it by as little as 1.1 overflows.
  constexpr double huge = 1.7e308;

  /// What the host thread sees of its environment: the flags, the rounding, and on x86 the whole MXCSR
  /// (flush and mask bits with the flags).
  struct Seen
  {
    int flags;
    int rounding;
    // Stays 0 on both sides where there is no MXCSR, so it never decides the comparison there.
    unsigned int mxcsr;
    // Compares all three members, so a flag that was cleared fails just as one that was raised.
    bool operator==(const Seen&) const = default;
  };

  Seen seen()
  {
#if defined(DRAVELIN_TEST_MXCSR)
    const unsigned int mxcsr = _mm_getcsr();
#else
    const unsigned int mxcsr = 0;
#endif
    return {std::fetestexcept(FE_ALL_EXCEPT), std::fegetround(), mxcsr};
  }

  /// The host's own environments: clean; with flags it raised itself; flushing denormals as many do.
  const std::function<void()> host_environments[] = {
    [] { std::feclearexcept(FE_ALL_EXCEPT); },
    [] {
      std::feclearexcept(FE_ALL_EXCEPT);
      // Flags already up before the call catch code that clears them all on its way out, which a
      // clean start would not show.
      std::feraiseexcept(FE_INEXACT | FE_UNDERFLOW);
    },
    [] {
      std::feclearexcept(FE_ALL_EXCEPT);
#if defined(DRAVELIN_TEST_MXCSR)
      // ORed into the current register so that the rounding, mask and flag bits stay as they are.
      _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    },
  };

  // `value` goes only into the parameter queue; the audio is the same set of special samples each
  // time. The caller sets the environment first, and whatever the preparation here raises is
  // already part of `before`.
  template<class Sample>
  void process_special(Vst3Host::Plugin& plugin, double value)
  {
    // Special samples in the host's own type, set before the call so that the host's side raises nothing
    // during it.
    const Sample samples[] = {static_cast<Sample>(not_a_number), static_cast<Sample>(inf), static_cast<Sample>(-inf),
                              std::numeric_limits<Sample>::denorm_min(), std::numeric_limits<Sample>::max(),
                              -std::numeric_limits<Sample>::max(), Sample{0.5}, Sample{0}};
    RawBlock<Sample> block(4, 64);
    for(size_t c = 0; c < block.input.size(); ++c)
      for(size_t i = 0; i < block.input[c].size(); ++i)
        block.input[c][i] = samples[(i + c) % std::size(samples)];
    Vst3Host::ParameterChanges changes;
    // Queued as it is, with no clamping, so NaN, infinities and values outside [0, 1] reach the
    // process call.
    for(ParamID id : {preset_id, static_cast<ParamID>(ratio_ch1), static_cast<ParamID>(makeup_ch1)})
      changes.add(id, 0, value);
    changes.add(sidechain, 0, 1.0);
    changes.add(middle_side, 0, 1.0);
    block.data.inputParameterChanges = &changes;
    const Seen before = seen();
    plugin.process_data(block.data);
    EXPECT_EQ(seen(), before);
  }
}

TEST(HostFloatEnvironment, EveryCallThatComputesLeavesTheHostsEnvironment)
{
  const double specials[] = {not_a_number, inf, -inf, tiny, huge, -huge, 1e300, 0.999999999, 1.0};
  for(int precision : {32, 64})
  {
    Instance instance(4, precision, 64);
    struct Case
    {
      const char* what;
      std::function<void(double)> call;
    };
    const Case cases[] = {
      {"setParamNormalized", [&](double value) { instance.plugin.set_normalized(preset_id, value); instance.plugin.set_normalized(threshold_ch1, value); }},
      {"getParamNormalized", [&](double) { instance.plugin.get_normalized(ratio_ch2); }},
      {"plainParamToNormalized", [&](double value) { instance.plugin.plain_to_normalized(attack_ch1, value); }},
      {"normalizedParamToPlain", [&](double value) { instance.plugin.normalized_to_plain(ratio_ch1, value); }},
      {"getParamStringByValue",
       [&](double value) {
         std::string text;
         instance.plugin.param_string(softness_ch2, value, text);
       }},
      {"setState",
       [&](double value) {
         // Saving runs between the two readings as well, so this case covers getState too. Only
         // the leading `count` doubles are replaced; the bytes after them stay as saved.
         std::vector<uint8_t> state = instance.plugin.get_state();
         for(int index = 0; index < count; ++index)
           put_value(state, index, value);
         instance.plugin.set_state(state);
       }},
    };
    for(double value : specials)
    {
      for(const auto& environment : host_environments)
      {
        SCOPED_TRACE(testing::Message() << precision << "-bit process, queue values " << value);
        // Set after the trace message is built, since formatting a double may itself raise flags.
        environment();
        if(precision == 32)
          process_special<float>(instance.plugin, value);
        else
          process_special<double>(instance.plugin, value);
      }
    }
    for(const Case& c : cases)
    {
      for(double value : specials)
      {
        for(const auto& environment : host_environments)
        {
          SCOPED_TRACE(testing::Message() << precision << "-bit, " << c.what << ", " << value);
          environment();
          const Seen before = seen();
          c.call(value);
          EXPECT_EQ(seen(), before);
        }
      }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(DRAVELIN_TEST_MXCSR)
    // Clearing the exceptions does not touch these bits, so they are taken out separately;
    // otherwise the next precision and later tests on this thread would start with them set.
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
#endif
  }
}
