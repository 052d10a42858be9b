// The module's process against the fused loop and the two-lane loop (and, given a second bundle, against
// another build of the module), in turns of half a millisecond each on one pinned core. On a shared or virtual machine the speed of
// a core moves by tens of percent from one second to the next; contenders that take turns every half
// millisecond see the same machine, so their ratio holds still where separate runs cannot compare.
//
//   process_compare [--seconds S] [--case NAME] [BUNDLE_B]
//
// Prints, per block size and case, the median time of a turn as a ratio to the fused loop's, the two-lane
// loop's and the steady case's turns (and build B against the built module when given). The two-lane loop's
// output is first checked against the module's, bit for bit.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "ProcessCases.h"

using namespace ProcessCases;

namespace
{
  // About half a millisecond: long enough for a contender to bring its tables back into the caches,
  // short against the machine's slow spells.
  constexpr int frames_per_turn = 32768;

  double now_ns()
  {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
  }

  double median(std::vector<double> values)
  {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  }

  /// A module instance in one case, fed as process_bench feeds it (the automated settings changed before
  /// every block).
  struct Contender
  {
    Instance instance;
    Case which;
    const Signal& source;
    int blocks_per_turn;
    long blocks = 0;

    Contender(Vst3Host::Module& module, int block, Case which, const Signal& music, const Signal& silence)
      : instance(module, block, which), which(which), source(which == Case::silence ? silence : music),
        blocks_per_turn(frames_per_turn / block)
    {
      instance.settle(music);
    }

    void turn()
    {
      for(int n = 0; n < blocks_per_turn; ++n, ++blocks)
      {
        instance.automate(which, blocks);
        instance.process(source);
      }
    }
  };
}

int main(int argc, char** argv)
{
  double seconds = 2;
  const char* bundle_b = nullptr;
  const char* only = nullptr;
  for(int a = 1; a < argc; ++a)
  {
    if(std::strcmp(argv[a], "--seconds") == 0 && a + 1 < argc)
      seconds = std::atof(argv[++a]);
    else if(std::strcmp(argv[a], "--case") == 0 && a + 1 < argc)
      only = argv[++a];
    else
      bundle_b = argv[a];
  }
  Vst3Host::Module module_a(DRAVELIN_BUNDLE_PATH);
  std::unique_ptr<Vst3Host::Module> module_b;
  if(bundle_b != nullptr)
    module_b = std::make_unique<Vst3Host::Module>(bundle_b);

  for(const int block : {64, 512})
  {
    if(const long frame = first_difference(module_a, block); frame >= 0)
    {
      std::printf("the two-lane loop differs from the module at block %d, frame %ld\n", block, frame);
      return 1;
    }
  }
  const Signal music(false), silence(true);
  std::printf("median turn of %d frames, as a ratio to the fused loop's, the two-lane loop's (the module's bits) and the\n"
              "steady case's turns%s\n", frames_per_turn,
              module_b ? "; B: the second bundle, against the built module" : "");
  for(const int block : {64, 512})
  {
    std::printf("block %d\n", block);
    for(int c = 0; c < case_count; ++c)
    {
      if(only != nullptr && std::strcmp(only, case_names[c]) != 0)
        continue;
      const auto which = static_cast<Case>(c);
      FusedLoop fused(block);
      Contender steady(module_a, block, Case::lr_sidechain, music, silence);
      TwoLaneLoop two_lane(block, delivered(steady.instance.plugin));
      std::unique_ptr<Contender> tested = which == Case::lr_sidechain ? nullptr
                                                                       : std::make_unique<Contender>(module_a, block, which, music, silence);
      std::unique_ptr<Contender> other =
          module_b ? std::make_unique<Contender>(*module_b, block, which, music, silence) : nullptr;

      std::vector<double> times[5];
      for(auto& turns : times)
        turns.reserve(static_cast<size_t>(seconds * 1e5));
      const auto timed = [](std::vector<double>& into, auto&& run) {
        const double before = now_ns();
        run();
        into.push_back(now_ns() - before);
      };
      // Each round starts one contender later, so that none always runs right after the same other one
      // (B after A's turns of the same code read a few percent slow).
      std::vector<std::function<void()>> contenders;
      contenders.emplace_back([&] {
        timed(times[0], [&] {
          for(int n = 0; n < frames_per_turn / block; ++n)
            fused.process(music);
        });
      });
      contenders.emplace_back([&] { timed(times[1], [&] { steady.turn(); }); });
      if(tested)
        contenders.emplace_back([&] { timed(times[2], [&] { tested->turn(); }); });
      if(other)
        contenders.emplace_back([&] { timed(times[3], [&] { other->turn(); }); });
      contenders.emplace_back([&] {
        timed(times[4], [&] {
          for(int n = 0; n < frames_per_turn / block; ++n)
            two_lane.process(music);
        });
      });
      const PinnedToOneCore pinned;
      const double end = now_ns() + seconds * 1e9;
      for(size_t round = 0; now_ns() < end; ++round)
      {
        for(size_t k = 0; k < contenders.size(); ++k)
          contenders[(round + k) % contenders.size()]();
      }
      const double fused_turn = median(times[0]);
      const double steady_turn = median(times[1]);
      const double measured_turn = tested ? median(times[2]) : steady_turn;
      const double two_lane_turn = median(times[4]);
      std::printf("  %-15s %5.2fx fused  %5.2fx two-lane  %5.2fx steady  (%.0f ns per block, fused %.0f, two-lane %.0f)",
                  case_names[c], measured_turn / fused_turn, measured_turn / two_lane_turn, measured_turn / steady_turn,
                  measured_turn * block / frames_per_turn, fused_turn * block / frames_per_turn,
                  two_lane_turn * block / frames_per_turn);
      if(other)
        std::printf("   B %5.2fx fused  B/A %5.3f", median(times[3]) / fused_turn, median(times[3]) / measured_turn);
      std::printf("   [%zu turns]\n", times[0].size());
    }
  }
}
