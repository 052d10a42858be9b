// Writes the gains of the expander curve's direct path (the evaluation blocks use while a table refills)
// for a fixed table of settings and inputs, so that the files of the Linux and Windows builds can be
// compared byte for byte: the direct path's lanes must give the same bits on every build and width. The
// inputs are made from bit patterns, so every build feeds the same values.
//   dravelin_curve_bytes OUTPUT_FOLDER
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "filters/GainColoredExpanderFilter.h"

namespace
{
  std::vector<double> inputs()
  {
    std::vector<double> values = {0, -0.0, std::numeric_limits<double>::infinity(), -1, -0.1,
                                  std::numeric_limits<double>::quiet_NaN(), std::bit_cast<double>(uint64_t{1}),
                                  std::bit_cast<double>(uint64_t{0x000fffffffffffff}), 1, 0.99999999999999989,
                                  1.0000000000000002};
    uint64_t state = 88172645463325252ull;
    // Every few binades across the whole range, denser from 70 dB below to 40 dB above the threshold.
    for(uint64_t exponent = 1; exponent < 2047; exponent += exponent > 790 && exponent < 1040 ? 1 : 9)
      for(int n = 0; n < 6; ++n)
      {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back(std::bit_cast<double>((exponent << 52) | (state >> 12)));
      }
    return values;
  }

  template<typename DataType>
  void write_gains(const std::string& path)
  {
    struct Settings
    {
      double ratio, softness, color, quality;
    };
    const Settings table[] = {
      {2, 0.0001, 0, 0},  {4, 0.1, 0.3, 0.05}, {10, 0.01, -0.5, 0.1}, {0.5, 1, -2, 0.01},
      {1, 0.0001, 0.25, 0.05}, {100, 10, 1, 1}, {1.5, 1e-300, -1, 1000}, {3, 1e6, 1e-10, 0.001},
    };
    const std::vector<double> values = inputs();
    std::vector<DataType> in(values.begin(), values.end()), out(values.size());
    std::ofstream file(path, std::ios::binary);
    for(const Settings& s : table)
    {
      Sonel::GainColoredExpanderFilter<DataType> curve(1, 16, 4);
      curve.set_ratio(s.ratio);
      curve.set_softness(s.softness);
      curve.set_color(s.color);
      if(s.quality != 0)
        curve.set_quality(s.quality);
      // Blocks of several lengths, so that whole lane groups and the samples after them both occur.
      for(const double inverse : {1.0, 100.0})
      {
        size_t start = 0;
        for(int n = 0; start < in.size(); ++n)
        {
          const size_t length = std::min<size_t>(in.size() - start, (n % 4 == 0) ? 67 : (n % 4 == 1) ? 3 : 64);
          curve.compute_gains(in.data() + start, out.data() + start, static_cast<int64_t>(length), inverse);
          start += length;
        }
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(DataType)));
      }
    }
  }
}

int main(int argc, char** argv)
{
  if(argc != 2)
  {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  write_gains<double>(folder + "/curve_direct_path_double.raw");
  write_gains<float>(folder + "/curve_direct_path_float.raw");
  return 0;
}
