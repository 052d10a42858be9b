// setState with any bytes, through streams that lie about what they read, by each of the three ways a
// host may hand a state over. After each: every normalized value is in [0, 1], getState writes 196
// bytes that load back to themselves, and the instance still processes finite audio; at the end a
// valid state gives a fresh instance's output again.
#include <cmath>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Fuzz;

namespace
{
  const Vst3Host::Setup setup{44100.0, 512, 64, true};

  /// A fifth of a second of the reference signal with whatever settings the state left; the input is
  /// ordinary, so must the output be.
  void check_processes(Vst3Host::Plugin& plugin)
  {
    std::vector<std::vector<double>> in(4, std::vector<double>(512));
    std::vector<std::vector<double>> out(2, std::vector<double>(512));
    for(int64_t start = 0; start < 8192; start += 512)
    {
      for(int c = 0; c < 4; ++c)
        for(int i = 0; i < 512; ++i)
          in[static_cast<size_t>(c)][static_cast<size_t>(i)] = reference_sample(c, start + i);
      const double* inputs[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
      double* outputs[] = {out[0].data(), out[1].data()};
      plugin.process(inputs, outputs, 512);
      for(const std::vector<double>& channel : out)
        for(double sample : channel)
          require(std::isfinite(sample), "a restored state gives non-finite output", sample);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Input in(data, size);
  Vst3Host::Plugin plugin(module());
  start(plugin, 4, setup);
  const int reference = in.below(2);

  for(int round = 0; round < 4 && !in.empty(); ++round)
  {
    const int way = in.below(3);
    const size_t length = in.u16() % 512;
    LyingStream stream(in, in.bytes(length));
    if(way == 0)
      plugin.controller()->setState(&stream);
    else if(way == 1)
      plugin.component()->setState(&stream);
    else
      plugin.controller()->setComponentState(&stream);

    // A host that saves into a stream that refuses to be written.
    LyingStream refusing(in, {});
    plugin.controller()->getState(&refusing);

    const std::vector<uint8_t> state = check_instance(plugin);
    require(plugin.set_state(state) == kResultOk, "the instance refused its own state");
    require(plugin.get_state() == state, "a saved state does not load back to itself");
  }
  check_processes(plugin);
  check_recovers(plugin, 4, setup, reference);
  check_instance(plugin);
  return 0;
}
