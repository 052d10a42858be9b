// The fixed cases whose output bytes must be the same on every target and in every format: the input, the
// settings of each case and the block sequence. The input is made with integer steps, additions and
// multiplications only, so every build feeds the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/DravelinParams.h"

namespace OutputCases
{
  using Channels = std::vector<std::vector<double>>;
  using namespace DravelinParams;

  inline constexpr int frames = 2064;
  inline constexpr int max_block = 1024;
  inline constexpr int blocks[] = {512, 1, 300, 700, 64, 487};

  /// Four channels: two tones from a rotation recurrence plus noise from a linear congruential generator,
  /// loud, then quiet, then at a middle level; the side-chain is the same tones swapped and delayed.
  inline Channels input()
  {
    Channels in(4, std::vector<double>(static_cast<size_t>(frames), 0.0));
    // cos and sin of 0.05 and 0.0123 radians, written out so that no library function is involved.
    const double rotations[2][2] = {{0.99875026039496628, 0.049979169270678331},
                                    {0.99992435915425012, 0.012299689875398628}};
    double phase[2][2] = {{1, 0}, {1, 0}};
    uint64_t noise = 12345;
    std::vector<double> tone[2] = {std::vector<double>(frames + 100), std::vector<double>(frames + 100)};
    for(int i = 0; i < frames + 100; ++i)
    {
      for(int t = 0; t < 2; ++t)
      {
        tone[t][static_cast<size_t>(i)] = phase[t][1];
        const double c = phase[t][0] * rotations[t][0] - phase[t][1] * rotations[t][1];
        const double s = phase[t][1] * rotations[t][0] + phase[t][0] * rotations[t][1];
        phase[t][0] = c;
        phase[t][1] = s;
      }
    }
    for(int i = 0; i < frames; ++i)
    {
      const double level = i < frames / 3 ? 0.8 : i < 2 * frames / 3 ? 0.01 : 0.2;
      const auto at = static_cast<size_t>(i);
      for(int c = 0; c < 2; ++c)
      {
        noise = noise * 6364136223846793005u + 1442695040888963407u;
        const double random = static_cast<double>(noise >> 11) * (1.0 / 9007199254740992.0) - 0.5;
        in[static_cast<size_t>(c)][at] = level * (0.7 * tone[c][at] + 0.3 * random);
        in[static_cast<size_t>(c) + 2][at] = (1.0 - level) * 0.5 * tone[1 - c][at + 100];
      }
    }
    return in;
  }

  /// The plain values of the reference settings in one topology.
  inline std::vector<double> crafted(int switches, bool sidechain_on)
  {
    const double section_values[2][section_size] = {
      {5, 2, 20, -20, 4, -1, 0.2, 0.05, 3},
      {8, 3, 30, -25, 3, -1.5, -0.1, 0.1, 6},
    };
    std::vector<double> values(count);
    values[middle_side] = (switches & 1) != 0;
    values[link_channels] = (switches & 2) != 0;
    values[enable_ch1] = (switches & 4) != 0;
    values[enable_ch2] = (switches & 8) != 0;
    for(int s = 0; s < 2; ++s)
      for(int setting = 0; setting < section_size; ++setting)
        values[static_cast<size_t>(section_first[s] + setting)] = section_values[s][setting];
    values[sidechain] = sidechain_on;
    values[dry_wet_mix] = 0.7;
    return values;
  }

  struct Case
  {
    std::string name;
    int precision;
    int inputs;
    int preset;                 // a factory preset, or -1 for `values`
    std::vector<double> values;
  };

  inline std::vector<Case> cases()
  {
    std::vector<Case> all;
    for(int precision : {64, 32})
    {
      const std::string bits = std::to_string(precision);
      for(int preset = 0; preset < 3; ++preset)
        all.push_back({"preset" + std::to_string(preset) + "-" + bits, precision, 4, preset, {}});
      for(int switches = 0; switches < 16; ++switches)
        for(bool sidechain_on : {false, true})
          all.push_back({"switches" + std::to_string(switches) + (sidechain_on ? "-sidechain-" : "-") + bits,
                         precision, 4, -1, crafted(switches, sidechain_on)});
      // The side-chain switched on while the host connects only the main pair.
      all.push_back({"stereo-bus-sidechain-" + bits, precision, 2, -1, crafted(12, true)});
    }
    return all;
  }
}
