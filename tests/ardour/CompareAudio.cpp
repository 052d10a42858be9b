// dravelin-compare-audio HOST EXPECTED UNLIKE: whether a host's recording of the plug-in's output is the
// renderer's EXPECTED output, shifted by the host's own delay, and not the UNLIKE one (the same input
// rendered without the side-chain). Prints one line; exit status 0 when it is.
#include "tools/render/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>

using DravelinRender::Audio;

namespace
{
  // Hosts delay their recordings by up to a few blocks; the renderer's output starts at once.
  constexpr int64_t max_delay = 8192;
  constexpr double tolerance = 1e-6;
  // Without the side-chain the output differs by at least this much somewhere.
  constexpr double contrast = 0.05;

  /// The largest difference of host[t + delay] from reference[t] over the frames both hold; stops
  /// early, answering nothing, once it exceeds `limit`.
  std::optional<double> largest_difference(const Audio& host, const Audio& reference, int64_t delay,
                                           int64_t& compared, double limit)
  {
    const int64_t start = std::max<int64_t>(0, -delay);
    const int64_t end = std::min(reference.frames(), host.frames() - delay);
    double largest = 0.0;
    for(size_t c = 0; c < reference.channels.size(); ++c)
    {
      for(int64_t t = start; t < end; ++t)
      {
        const double d = std::fabs(host.channels[c][static_cast<size_t>(t + delay)] -
                                   reference.channels[c][static_cast<size_t>(t)]);
        if(!(d <= limit))
          return std::nullopt;
        largest = std::max(largest, d);
      }
    }
    compared = std::max<int64_t>(0, end - start);
    return largest;
  }
}

int main(int argc, char** argv)
{
  if(argc != 4)
  {
    std::fprintf(stderr, "usage: dravelin-compare-audio HOST.wav EXPECTED.wav UNLIKE.wav\n");
    return 2;
  }
  try
  {
    const Audio host = DravelinRender::read_audio(argv[1]);
    const Audio expected = DravelinRender::read_audio(argv[2]);
    const Audio unlike = DravelinRender::read_audio(argv[3]);
    if(host.channels.size() != expected.channels.size() || unlike.channels.size() != expected.channels.size())
    {
      std::printf("compare-audio: %zu channels from the host, %zu expected\n", host.channels.size(),
                  expected.channels.size());
      return 1;
    }
    // At least half the reference must be compared, so a short or silent recording cannot pass.
    const int64_t needed = expected.frames() / 2;
    for(int64_t delay = -max_delay; delay <= max_delay; ++delay)
    {
      int64_t compared = 0;
      const std::optional<double> difference = largest_difference(host, expected, delay, compared, tolerance);
      if(!difference || compared < needed)
        continue;
      int64_t unlike_compared = 0;
      const double unlike_difference =
          *largest_difference(host, unlike, delay, unlike_compared, std::numeric_limits<double>::infinity());
      std::printf("compare-audio: %lld frames at a delay of %lld match the expected output within %g "
                  "(largest difference %g); without the side-chain they would differ by up to %g\n",
                  static_cast<long long>(compared), static_cast<long long>(delay), tolerance, *difference,
                  unlike_difference);
      return unlike_difference >= contrast ? 0 : 1;
    }
    std::printf("compare-audio: at no delay up to %lld frames does the host's output match the expected one "
                "within %g over half its length\n",
                static_cast<long long>(max_delay), tolerance);
    return 1;
  }
  catch(const std::exception& error)
  {
    std::printf("compare-audio: %s\n", error.what());
    return 1;
  }
}
