// dravelin-render run as a user runs it, on generated files, through the real module.

#include "tools/render/AudioFile.h"
#include "tools/render/Levels.h"
#include "tools/render/OutputFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace DravelinRender;
namespace fs = std::filesystem;

namespace
{
  constexpr int rate = 48000;
  constexpr double two_pi = 6.283185307179586;

  struct Result
  {
    int status = -1;
    std::string output; // stdout
    std::string errors; // stderr
  };

  std::string quote(const std::string& text)
  {
    std::string quoted = "'";
    for(char c : text)
    {
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
  }

  std::string slurp(const fs::path& path)
  {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  /// Steady sine passages: one (seconds, RMS level in dB) pair per passage.
  Audio sine_passages(const std::vector<std::pair<double, double>>& passages, int channels = 2,
                      int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, double frequency = 1000.0)
  {
    Audio audio;
    audio.sample_rate = rate;
    audio.format = format;
    audio.channels.assign(static_cast<size_t>(channels), {});
    size_t i = 0;
    for(const auto& [seconds, level_db] : passages)
    {
      const double amplitude = std::sqrt(2.0) * std::pow(10.0, level_db / 20.0);
      for(size_t n = 0; n < static_cast<size_t>(seconds * rate); ++n, ++i)
      {
        for(int c = 0; c < channels; ++c)
        {
          // A little phase offset per channel keeps the channels apart.
          audio.channels[static_cast<size_t>(c)].push_back(
              amplitude * std::sin(two_pi * frequency * static_cast<double>(i) / rate + 0.3 * c));
        }
      }
    }
    return audio;
  }

  /// A signal that crosses any threshold often: a sine whose level sweeps 60 dB four times a second.
  Audio wobbling_signal(int channels, int format)
  {
    Audio audio = sine_passages({{1.0, 0.0}}, channels, format, 440.0);
    for(auto& channel : audio.channels)
    {
      for(size_t i = 0; i < channel.size(); ++i)
      {
        const double t = static_cast<double>(i) / rate;
        channel[i] *= 0.5 * std::pow(10.0, -3.0 * (0.5 + 0.5 * std::sin(two_pi * 4.0 * t)));
      }
    }
    return audio;
  }

  class RenderTool : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "." + info->name();
      for(char& c : name)
      {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      folder = fs::temp_directory_path() / ("dravelin-render-tests-" + std::to_string(getpid())) / name;
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    void TearDown() override
    {
      if(!HasFailure())
      {
        fs::remove_all(folder);
        std::error_code still_in_use;
        fs::remove(folder.parent_path(), still_in_use); // only when empty
      }
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    std::string write(const std::string& name, const Audio& audio) const
    {
      PendingFile file(path(name));
      write_audio(file.take_descriptor(), path(name), audio);
      file.commit();
      return path(name);
    }

    Result run(const std::vector<std::string>& arguments) const
    {
      std::string command = quote(DRAVELIN_RENDER);
      for(const std::string& argument : arguments)
      {
        command += ' ';
        command += quote(argument);
      }
      const fs::path out = folder.parent_path() / (folder.filename().string() + ".stdout");
      const fs::path err = folder.parent_path() / (folder.filename().string() + ".stderr");
      command += " >" + quote(out.string()) + " 2>" + quote(err.string());
      Result result;
      const int raw = std::system(command.c_str());
      result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      result.output = slurp(out);
      result.errors = slurp(err);
      fs::remove(out);
      fs::remove(err);
      return result;
    }

    std::vector<std::string> files() const
    {
      std::vector<std::string> names;
      for(const auto& entry : fs::directory_iterator(folder))
      {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      return names;
    }

    fs::path folder;
  };

  const std::vector<std::string> expanding = {"--preset",           "Serial compression", "--set", "Dry/Wet=1",
                                              "--set",              "Threshold ch1=-30",  "--set",
                                              "Threshold ch2=-30"};

  std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second)
  {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  double tail_level(const Audio& audio, size_t channel, double start_seconds, double seconds)
  {
    return level_db(audio.channels[channel], static_cast<int64_t>(start_seconds * rate),
                    static_cast<int64_t>(seconds * rate));
  }
}

struct PassThroughCase
{
  const char* name;
  int channels;
  int format;
  int precision;
  int block;
};

void PrintTo(const PassThroughCase& c, std::ostream* os) { *os << c.name; }

class RenderToolPassThrough : public RenderTool, public ::testing::WithParamInterface<PassThroughCase>
{
};

// With "Dry/Wet" 0 the output is the input, sample for sample, in the input's file format.
TEST_P(RenderToolPassThrough, DryWetZeroGivesTheInput)
{
  const PassThroughCase& c = GetParam();
  const std::string in = write("in", wobbling_signal(c.channels, c.format));
  const Audio input = read_audio(in); // as quantized by the file format
  const Result result = run(concat({in, path("out"), "--precision", std::to_string(c.precision), "--block",
                                    std::to_string(c.block), "--set", "Dry/Wet=0"},
                                   {"--set", "Threshold ch1=-20", "--set", "Threshold ch2=-20"}));
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");

  const Audio output = read_audio(path("out"));
  EXPECT_EQ(output.format, input.format);
  EXPECT_EQ(output.sample_rate, input.sample_rate);
  ASSERT_EQ(output.channels.size(), 2u);
  for(size_t ch = 0; ch < 2; ++ch)
  {
    const std::vector<double>& expected = input.channels[c.channels == 1 ? 0 : ch];
    ASSERT_EQ(output.channels[ch].size(), expected.size());
    size_t differing = 0;
    for(size_t i = 0; i < expected.size(); ++i)
    {
      differing += output.channels[ch][i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderToolPassThrough,
    ::testing::Values(PassThroughCase{"wav16_64bit", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 64, 512},
                      PassThroughCase{"wav_float_32bit_odd_blocks", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32, 37},
                      PassThroughCase{"mono_aiff24_32bit", 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 32, 4096},
                      PassThroughCase{"flac16_64bit", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 64, 256}),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelCase
{
  const char* name;
  int precision;
  int block;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class RenderToolLevels : public RenderTool, public ::testing::WithParamInterface<LevelCase>
{
};

// Ratio 2 below a -30 dB threshold: 20 dB under it comes out 20 dB lower; 10 dB over it passes.
TEST_P(RenderToolLevels, ExpandsBelowThresholdOnly)
{
  const LevelCase& c = GetParam();
  const std::string in = write("in.wav", sine_passages({{1.0, -50.0}, {1.0, -20.0}, {1.0, -50.0}}));
  const Result result = run(concat({in, path("out.wav"), "--precision", std::to_string(c.precision), "--block",
                                    std::to_string(c.block)},
                                   expanding));
  ASSERT_EQ(result.status, 0) << result.errors;

  const Audio output = read_audio(path("out.wav"));
  for(size_t ch = 0; ch < 2; ++ch)
  {
    EXPECT_NEAR(tail_level(output, ch, 0.5, 0.5), -70.0, 1.0) << "channel " << ch;
    EXPECT_NEAR(tail_level(output, ch, 1.5, 0.5), -20.0, 0.5) << "channel " << ch;
    EXPECT_NEAR(tail_level(output, ch, 2.5, 0.5), -70.0, 1.0) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RenderToolLevels,
                         ::testing::Values(LevelCase{"block512_64bit", 64, 512}, LevelCase{"block100_32bit", 32, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain values reach the plug-in in their own units, whatever the parameter's shape.
TEST_F(RenderTool, PlainValuesKeepTheirUnits)
{
  const struct
  {
    std::vector<std::string> settings;
    double input_db;
    double left_db;
    double right_db;
  } cases[] = {
      {{"--set", "Ratio ch1=4"}, -40.0, -70.0, -50.0},         // 10 dB under: 4 x 10 down on the left
      {{"--set", "Makeup Gain ch1=6"}, -20.0, -14.0, -20.0},  // above the threshold: makeup only
      {{"--set", "threshold ch2 = -20 dB"}, -25.0, -25.0, -30.0},
  };
  for(const auto& c : cases)
  {
    const std::string in = write("in.wav", sine_passages({{1.0, c.input_db}}));
    const Result result = run(concat(concat({in, path("out.wav")}, expanding), c.settings));
    ASSERT_EQ(result.status, 0) << result.errors;
    const Audio output = read_audio(path("out.wav"));
    EXPECT_NEAR(tail_level(output, 0, 0.5, 0.5), c.left_db, 0.5) << c.settings.back();
    EXPECT_NEAR(tail_level(output, 1, 0.5, 0.5), c.right_db, 0.5) << c.settings.back();
  }
}

// The side-chain, not the main signal, decides: loud side-chain passes, quiet one expands.
TEST_F(RenderTool, SidechainDrivesTheDetection)
{
  const std::string in = write("in.wav", sine_passages({{2.0, -20.0}}));
  const std::string loud = write("loud.wav", sine_passages({{2.0, -10.0}}, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 200.0));
  const std::string quiet = write("quiet.wav", sine_passages({{2.0, -50.0}}, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 200.0));

  const struct
  {
    std::string sidechain;
    std::vector<std::string> extra;
    double expected_db;
  } cases[] = {
      {loud, {}, -20.0},
      {quiet, {}, -40.0}, // 20 dB below the threshold: 20 dB down
      {quiet, {"--set", "Sidechain=off"}, -20.0},
  };
  for(const auto& c : cases)
  {
    const Result result =
        run(concat(concat({in, path("out.wav"), "--sidechain", c.sidechain}, expanding), c.extra));
    ASSERT_EQ(result.status, 0) << result.errors;
    const Audio output = read_audio(path("out.wav"));
    EXPECT_NEAR(tail_level(output, 0, 1.0, 1.0), c.expected_db, 0.5) << c.sidechain << " " << c.extra.size();
  }
}

// A side-chain of another length is padded or cut, and stderr says so once.
TEST_F(RenderTool, SidechainLengthIsMatched)
{
  const std::string in = write("in.wav", sine_passages({{1.0, -20.0}}));
  const struct
  {
    double seconds;
    const char* message;
  } cases[] = {{0.5, "padding it with silence"}, {1.5, "cutting it"}};
  for(const auto& c : cases)
  {
    const std::string sidechain = write("sc.wav", sine_passages({{c.seconds, -10.0}}));
    const Result result = run({in, path("out.wav"), "--sidechain", sidechain});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_EQ(read_audio(path("out.wav")).frames(), rate);
  }
}

// Offline renders are repeatable, and a saved state brings back the same settings.
TEST_F(RenderTool, SavedStateRendersTheSameBytes)
{
  const std::string in = write("in.wav", wobbling_signal(2, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  const std::vector<std::string> settings =
      concat(expanding, {"--set", "Ratio ch1=4", "--set", "Softness ch2=-1", "--set", "Color ch1=0.3", "--set",
                         "Attack ch2=30", "--set", "Link channels=on"});
  ASSERT_EQ(run(concat({in, path("first.wav"), "--save-state", path("state.bin")}, settings)).status, 0);
  ASSERT_EQ(run(concat({in, path("again.wav")}, settings)).status, 0);
  ASSERT_EQ(run({in, path("restored.wav"), "--state", path("state.bin")}).status, 0);
  ASSERT_EQ(run({in, path("default.wav")}).status, 0);

  const std::string first = slurp(path("first.wav"));
  EXPECT_EQ(slurp(path("state.bin")).size(), 196u);
  EXPECT_EQ(first, slurp(path("again.wav")));
  EXPECT_EQ(first, slurp(path("restored.wav")));
  EXPECT_NE(first, slurp(path("default.wav")));
}

TEST_F(RenderTool, ListsParametersAndPresets)
{
  const Result params = run({"--list-params"});
  ASSERT_EQ(params.status, 0) << params.errors;
  EXPECT_EQ(std::count(params.output.begin(), params.output.end(), '\n'), 25) << params.output; // header + 24
  for(const char* expected : {"Threshold ch1", "-40.0 .. 0.0", "dB", "Link channels", "off / on", "Sidechain",
                              "RMS ch2", "1.0 .. 100.0", "Dry/Wet"})
  {
    EXPECT_NE(params.output.find(expected), std::string::npos) << expected;
  }
  const Result presets = run({"--list-presets"});
  ASSERT_EQ(presets.status, 0) << presets.errors;
  EXPECT_EQ(presets.output, "0  Serial compression\n1  Middle/side compression\n2  Parallel compression\n");
}

// The pictures come out as PNG files, with and without an input to render.
TEST_F(RenderTool, DrawsPlotAndCurve)
{
  const std::string in = write("in.wav", sine_passages({{0.5, -50.0}, {0.5, -20.0}}));
  const std::string sidechain = write("sc.wav", sine_passages({{1.0, -10.0}}));
  ASSERT_EQ(run(concat({in, path("out.wav"), "--sidechain", sidechain, "--plot", path("plot.png"), "--curve",
                        path("curve.png")},
                       expanding))
                .status,
            0);
  ASSERT_EQ(run({"--preset", "Middle/side compression", "--set", "Dry/Wet=1", "--curve", path("ms.png")}).status, 0);
  for(const char* picture : {"plot.png", "curve.png", "ms.png"})
  {
    EXPECT_EQ(slurp(path(picture)).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
  }
}

// Every refusal: non-zero exit, one line naming the fault, and no file left behind.
TEST_F(RenderTool, BadInputWritesNothing)
{
  const std::string in = write("in.wav", sine_passages({{0.2, -20.0}}));
  const std::string sidechain = write("sc.wav", sine_passages({{0.2, -20.0}}));
  Audio other_rate = sine_passages({{0.2, -20.0}});
  other_rate.sample_rate = 44100;
  const std::string sidechain_44k = write("sc44.wav", other_rate);
  std::ofstream(path("text.wav")) << "not audio\n";
  std::ofstream(path("state.bin")) << "not a state\n";
  fs::create_symlink(in, path("link.wav"));
  const std::string out = path("out.wav");

  const struct
  {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{path("missing.wav"), out}, "cannot read"},
      {{path("text.wav"), out}, "cannot read"},
      {{in, out, "--sidechain", path("missing.wav")}, "cannot read"},
      {{in, out, "--set", "Treshold ch1=-20"}, "unknown parameter \"Treshold ch1\"; the parameters are"},
      {{in, out, "--set", "Threshold ch1=-50"}, "from -40.0 to 0.0 dB"},
      {{in, out, "--set", "Threshold ch1=loud"}, "takes a number"},
      {{in, out, "--set", "Link channels=maybe"}, "\"Link channels\" takes \"off\" or \"on\""},
      {{in, out, "--preset", "Loud"}, "unknown preset \"Loud\""},
      {{in, out, "--preset", "3"}, "unknown preset"},
      {{in, out, "--sidechain", sidechain_44k}, "44100 Hz"},
      {{in, out, "--state", path("state.bin")}, "state"},
      {{in, in}, "refusing to write over"},
      {{in, path("link.wav")}, "refusing to write over"},
      {{in, out, "--sidechain", sidechain, "--plot", sidechain}, "refusing to write over"},
      {{in, out, "--plot", path("no/such/folder/plot.png")}, "cannot write"},
      {{in, path("no/such/folder/out.wav")}, "cannot write"},
      {{in, out, "--block", "0"}, "--block"},
      {{in}, "expected IN.wav OUT.wav"},
  };
  const std::vector<std::string> before = files();
  const std::string original = slurp(in);
  for(const auto& c : cases)
  {
    const Result result = run(c.arguments);
    const std::string shown = c.arguments.back();
    EXPECT_NE(result.status, 0) << shown;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << shown << ": " << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_EQ(files(), before) << shown;
  }
  EXPECT_EQ(slurp(in), original);
}
