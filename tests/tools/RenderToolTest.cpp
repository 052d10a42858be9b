// dravelin-render run as a user runs it, on generated files, through the real module.

#include "tools/render/AudioFile.h"
#include "tools/render/Levels.h"
#include "tools/render/OutputFile.h"
#include "tools/render/Pictures.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace DravelinRender;
namespace fs = std::filesystem;

namespace
{
  // Sample rate of the generated signals. Expected frame counts follow from it: one second is
  // 48000 frames, 0.2 s is 9600.
  constexpr int rate = 48000;
  constexpr double two_pi = 6.283185307179586;

  // What one finished run left behind. The status stays -1 unless the command exited normally, so
  // it cannot be mistaken for one of the tool's own exit codes.
  struct Result
  {
    int status = -1;
    std::string output; // stdout
    std::string errors; // stderr
  };

  // Wraps a word in single quotes for the shell run() goes through, so spaces, quotes and
  // parameter names with a slash arrive unchanged. A single quote inside closes the string, adds
  // an escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string quote(const std::string& text)
  {
    std::string quoted = "'";
    for(char c : text)
    {
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
  }

  // Reads the whole file as raw bytes, without newline translation, so results can be compared
  // byte for byte. A file that cannot be opened gives an empty string, not an error, so a missing
  // output shows up in the comparison that follows.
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
    // Runs on across passages, so the sine keeps its phase where the level changes and the step is
    // one of amplitude only.
    size_t i = 0;
    for(const auto& [seconds, level_db] : passages)
    {
      // The level is RMS and a sine peaks at the square root of 2 times its RMS: -20 dB is 0.1
      // RMS, so the amplitude is about 0.141.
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
    // 0 dB RMS means a peak of about 1.41; the factor 0.5 below brings it to 0.71, so integer
    // formats do not clip.
    Audio audio = sine_passages({{1.0, 0.0}}, channels, format, 440.0);
    for(auto& channel : audio.channels)
    {
      for(size_t i = 0; i < channel.size(); ++i)
      {
        const double t = static_cast<double>(i) / rate;
        // The exponent moves between 0 and -3, a factor between 1 and 0.001, which is the 60 dB of
        // the sweep. At t = 0 it is -1.5, halfway down.
        channel[i] *= 0.5 * std::pow(10.0, -3.0 * (0.5 + 0.5 * std::sin(two_pi * 4.0 * t)));
      }
    }
    return audio;
  }

  // Gives each test its own folder and the means to run the tool on files in it. Captured output
  // goes beside the folder, not into it, so files() shows just what the test and the tool put
  // there and can be compared before and after a run.
  class RenderTool : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "." + info->name();
      // A parameterized test's name contains slashes, which would turn into nested folders;
      // everything but letters and digits becomes an underscore.
      for(char& c : name)
      {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      // The process ID in the parent folder's name keeps test programs running at the same time
      // apart, and the test's name separates the tests within one process.
      folder = fs::temp_directory_path() / ("dravelin-render-tests-" + std::to_string(getpid())) / name;
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    void TearDown() override
    {
      // The log that start() writes lies outside the folder, so remove_all() would not reach it.
      // It goes even when the test failed, whereas the folder itself is then kept for a look at
      // its files.
      fs::remove(folder.parent_path() / (folder.filename().string() + ".log"));
      if(!HasFailure())
      {
        fs::remove_all(folder);
        std::error_code still_in_use;
        // Other tests of this process may still have folders or logs in the parent. Removing a
        // folder that is not empty fails, and the error code takes that failure instead of an
        // exception.
        fs::remove(folder.parent_path(), still_in_use); // only when empty
      }
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Writes a fixture with the tool's own audio code and returns its full path. The file must be
    // written through the descriptor first and committed afterwards, as commit() is what ends the
    // pending state.
    std::string write(const std::string& name, const Audio& audio) const
    {
      PendingFile file(path(name));
      write_audio(file.take_descriptor(), path(name), audio);
      file.commit();
      return path(name);
    }

    // Runs a program through the shell to its end and collects both streams. Each word is quoted
    // separately, so an argument such as "Dry/Wet=0" or one with spaces stays one argument. The
    // capture files have fixed names per test, so two runs of one test must not overlap.
    Result run(const std::vector<std::string>& arguments, const std::string& program = DRAVELIN_RENDER) const
    {
      std::string command = quote(program);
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
      // system() returns a wait status, not an exit code; it has to be decoded before a test can
      // compare it with 0, 1 or 2.
      result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      result.output = slurp(out);
      result.errors = slurp(err);
      fs::remove(out);
      fs::remove(err);
      return result;
    }

    /// Starts the tool with default signal handling (whatever ctest was started with), stdout and
    /// stderr going to files beside the folder; returns its pid.
    pid_t start(const std::vector<std::string>& arguments) const
    {
      std::vector<std::string> words = {DRAVELIN_RENDER};
      words.insert(words.end(), arguments.begin(), arguments.end());
      const std::string log = (folder.parent_path() / (folder.filename().string() + ".log")).string();
      // Forked and executed directly, without a shell between, so the returned pid is the tool's
      // own: signals sent to it reach the tool, and its wait status and memory use are the tool's.
      // The caller has to wait for it.
      const pid_t pid = fork();
      if(pid == 0)
      {
        for(int signal : {SIGINT, SIGTERM})
          std::signal(signal, SIG_DFL);
        // Ignored signals and the blocked mask both survive execv(). Without these resets a tool
        // started from a runner that ignores or blocks SIGINT would never react to the signal the
        // test sends.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        FILE* out = std::freopen(log.c_str(), "w", stdout);
        // Opened for appending, because opening the same log with "w" a second time would truncate
        // it.
        FILE* err = out != nullptr ? std::freopen(log.c_str(), "a", stderr) : nullptr;
        std::vector<char*> argv;
        for(std::string& word : words)
          argv.push_back(word.data());
        // execv() finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        if(err != nullptr)
          execv(argv[0], argv.data());
        // Reached when a stream could not be reopened or execv() failed. _exit() leaves without
        // running the exit handlers or flushing the buffers copied from the test program; the
        // parent sees status 127.
        _exit(127);
      }
      return pid;
    }

    // The names directly in the folder, hidden ones included and subfolders not entered. A
    // directory is listed in no particular order, so they are sorted to let two listings be
    // compared with ==.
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

    // Its name plus ".log", ".stdout" or ".stderr" also names the capture files beside it.
    fs::path folder;
  };

  // Settings that make the tool audibly work: fully wet, both thresholds at -30 dB, and a ratio
  // under which a level 20 dB below the threshold comes out 20 dB lower still. Tests append their
  // own settings after these and rely on a later --set overriding an earlier one.
  const std::vector<std::string> expanding = {"--preset",           "Serial compression", "--set", "Dry/Wet=1",
                                              "--set",              "Threshold ch1=-30",  "--set",
                                              "Threshold ch2=-30"};

  // Takes the first list by value and extends that copy, so shared lists such as the expanding
  // settings stay as they are.
  std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second)
  {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  /// The rows of --list-params split on runs of two spaces, by name (the header's is "Name").
  std::map<std::string, std::vector<std::string>> parameter_rows(const std::string& listing)
  {
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(listing);
    for(std::string line; std::getline(lines, line);)
    {
      std::vector<std::string> fields;
      for(size_t start = 0; start < line.size();)
      {
        // A single space belongs to the field, as in "Threshold ch1"; two or more end it. When no
        // gap is left, the field runs to the end of the line.
        const size_t gap = line.find("  ", start);
        fields.push_back(line.substr(start, gap - start));
        start = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
      }
      // A line of fewer than two fields has no name to be filed under and is skipped.
      if(fields.size() > 1)
        rows[fields[1]] = fields;
    }
    return rows;
  }

  // Level of one stretch of a channel, given in seconds: a start of 1.5 and a length of 0.5 become
  // frame 72000 and 24000 frames. Tests start it well after a level change, so that the gain has
  // settled.
  double tail_level(const Audio& audio, size_t channel, double start_seconds, double seconds)
  {
    return level_db(audio.channels[channel], static_cast<int64_t>(start_seconds * rate),
                    static_cast<int64_t>(seconds * rate));
  }
}

// One file format with the precision and block size to render it at. The name becomes the suffix
// of the test's name, where googletest accepts only letters, digits and underscores.
struct PassThroughCase
{
  const char* name;
  const char* extension;
  int channels;
  int format;
  int precision;
  int block;
};

// Found by googletest through the argument's type; without it a failure would print the struct as
// raw bytes.
void PrintTo(const PassThroughCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the fixture, so each format gets a folder of its own along with run() and
// write().
class RenderToolPassThrough : public RenderTool, public ::testing::WithParamInterface<PassThroughCase>
{
};

// With "Dry/Wet" 0 the output is the input, sample for sample, in the input's file format.
TEST_P(RenderToolPassThrough, DryWetZeroGivesTheInput)
{
  const PassThroughCase& c = GetParam();
  // The signal swings across the -20 dB thresholds set below, so the sections have gain changes to
  // make; a trace of the processed signal in the output would alter samples.
  const std::string in = write(std::string("in.") + c.extension, wobbling_signal(c.channels, c.format));
  const std::string out = path(std::string("out.") + c.extension);
  const Audio input = read_audio(in); // as quantized by the file format
  const Result result = run(concat({in, out, "--precision", std::to_string(c.precision), "--block",
                                    std::to_string(c.block), "--set", "Dry/Wet=0"},
                                   {"--set", "Threshold ch1=-20", "--set", "Threshold ch2=-20"}));
  ASSERT_EQ(result.status, 0) << result.errors;
  // The whole of stderr is compared, so a second warning would fail the test too.
  EXPECT_EQ(result.errors, "dravelin-render: warning: the output is the input: \"Dry/Wet\" is 0 (--set Dry/Wet=1 "
                           "changes it)\n");

  // A mono input stays mono: the mean of two equal outputs is the input again.
  const Audio output = read_audio(out);
  EXPECT_EQ(output.format, input.format);
  EXPECT_EQ(output.sample_rate, input.sample_rate);
  ASSERT_EQ(output.channels.size(), input.channels.size());
  for(size_t ch = 0; ch < output.channels.size(); ++ch)
  {
    const std::vector<double>& expected = input.channels[ch];
    ASSERT_EQ(output.channels[ch].size(), expected.size());
    // Differences are counted and reported once per channel; an expectation for each sample could
    // print 48000 failures.
    size_t differing = 0;
    for(size_t i = 0; i < expected.size(); ++i)
    {
      differing += output.channels[ch][i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "channel " << ch;
  }
}

// Exact equality can hold at 32 bits because a float's significand has 24 bits, enough for every
// 24-bit sample. The block sizes cover both ways a file can end: 48000 frames are 160 blocks of
// 300, but 1297 blocks of 37 with 11 frames left for a short last block.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderToolPassThrough,
    ::testing::Values(PassThroughCase{"wav16_64bit", "wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 64, 512},
                      PassThroughCase{"wav_float_32bit_odd_blocks", "wav", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32, 37},
                      PassThroughCase{"mono_aiff24_32bit", "aiff", 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 32, 4096},
                      PassThroughCase{"mono_wav_float_64bit", "wav", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 64, 300},
                      PassThroughCase{"flac16_64bit", "flac", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 64, 256}),
    [](const auto& info) { return std::string(info.param.name); });

// A precision and block size under which the same levels must come out.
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
  // The quiet passage comes twice: the first shows the expansion from the start of the file, the
  // second that the gain goes down again after a loud passage has opened it.
  const std::string in = write("in.wav", sine_passages({{1.0, -50.0}, {1.0, -20.0}, {1.0, -50.0}}));
  const Result result = run(concat({in, path("out.wav"), "--precision", std::to_string(c.precision), "--block",
                                    std::to_string(c.block)},
                                   expanding));
  ASSERT_EQ(result.status, 0) << result.errors;

  const Audio output = read_audio(path("out.wav"));
  for(size_t ch = 0; ch < 2; ++ch)
  {
    // Each window is the second half of a one-second passage, which leaves the gain half a second
    // to settle. At -50 dB the input is 20 dB under the threshold; ratio 2 doubles that distance
    // to 40 dB, giving -70.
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
  // Each case changes one channel, and the other shows that the setting stayed there. In the last,
  // -25 dB lies above the left threshold of -30 and passes, but 5 dB under the right one, raised
  // to -20, and so drops 5 dB to -30. Its odd spacing and lower-case name go through the parser as
  // well.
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
    // The case's settings come last, so its threshold replaces the one set in the shared list.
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
  // At -20 dB the main signal is above the -30 dB threshold. If it drove the detection it would
  // pass in every case, so only a gain taken from the side-chain can lower it.
  const std::string in = write("in.wav", sine_passages({{2.0, -20.0}}));
  const std::string loud = write("loud.wav", sine_passages({{2.0, -10.0}}, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 200.0));
  const std::string quiet = write("quiet.wav", sine_passages({{2.0, -50.0}}, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 200.0));

  // The quiet side-chain appears twice, with the switch left alone and switched off: the same
  // files give -40 dB and then -20 dB, so the switch alone makes the difference.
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
    // The number of extra arguments in the message tells the two cases with the quiet side-chain
    // apart.
    EXPECT_NEAR(tail_level(output, 0, 1.0, 1.0), c.expected_db, 0.5) << c.sidechain << " " << c.extra.size();
  }
}

// A side-chain of another length is padded or cut, and stderr says so once.
TEST_F(RenderTool, SidechainLengthIsMatched)
{
  const std::string in = write("in.wav", sine_passages({{1.0, -20.0}}));
  // Against a main file of 1 s, the side-chains have 24000 and 72000 frames, one case for each
  // direction of the mismatch.
  const struct
  {
    double seconds;
    const char* message;
  } cases[] = {{0.5, "padding it with silence"}, {1.5, "cutting it"}};
  for(const auto& c : cases)
  {
    const std::string sidechain = write("sc.wav", sine_passages({{c.seconds, -10.0}}));
    const Result result = run(concat({in, path("out.wav"), "--sidechain", sidechain}, expanding));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    // Every message ends in a newline, so counting newlines counts messages.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    // The output is as long as the main input in both cases, whatever the side-chain's length.
    EXPECT_EQ(read_audio(path("out.wav")).frames(), rate);
  }
}

// Settings that leave the output (or the curve) as it came, or a side-chain that nobody listens to,
// get one warning naming the setting; settings that work get none.
TEST_F(RenderTool, SaysWhenTheSettingsDoNothing)
{
  const std::string in = write("in.wav", sine_passages({{0.2, -40.0}}));
  const std::string sidechain = write("sc.wav", sine_passages({{0.2, -10.0}}));
  const std::string warning = "dravelin-render: warning: ";
  // With no arguments the Dry/Wet warning is expected, so a bare run starts from settings that
  // change nothing. Cases with an empty message guard the other side: a warning there would be a
  // false alarm.
  const struct
  {
    std::vector<std::string> arguments;
    std::string message; // empty: none
  } cases[] = {
      {{}, "the output is the input: \"Dry/Wet\" is 0 (--set Dry/Wet=1 changes it)"},
      {{"--set", "Threshold ch1=-20", "--set", "Threshold ch2=-20"}, "the output is the input: \"Dry/Wet\" is 0"},
      {{"--preset", "Parallel compression", "--set", "Dry/Wet=1"},
       "the output is the input: both sections are off (--set \"Enable Channel 1=on\" --set \"Enable Channel 2=on\" "
       "changes it)"},
      {concat(expanding, {"--set", "Sidechain=on"}), "\"Sidechain\" is on but there is no side-chain"},
      {concat(expanding, {"--sidechain", sidechain, "--set", "Sidechain=off"}),
       "--sidechain \"" + sidechain + "\" went unheard: \"Sidechain\" is off"},
      {expanding, ""},
      {concat(expanding, {"--sidechain", sidechain}), ""},
      // Without IN OUT, a curve of no change.
      {{"--preset", "0", "--curve", path("curve.png")},
       "the curve is the unchanged level: \"Dry/Wet\" is 0 (--set Dry/Wet=1 changes it)"},
      {{"--preset", "0", "--set", "Dry/Wet=1", "--curve", path("curve.png")}, ""},
  };
  for(const auto& c : cases)
  {
    // Cases that end in "--curve FILE" are run without IN and OUT, to cover warnings about the
    // curve alone. The size test comes first because the index would wrap round on a shorter list.
    const bool curve_only = c.arguments.size() > 2 && c.arguments[c.arguments.size() - 2] == "--curve";
    const Result result = run(curve_only ? c.arguments : concat({in, path("out.wav")}, c.arguments));
    ASSERT_EQ(result.status, 0) << result.errors;
    if(c.message.empty())
    {
      EXPECT_EQ(result.errors, "");
      continue;
    }
    // Only the start is compared, since some expected messages are cut short; the count of
    // newlines then rules out further lines.
    EXPECT_EQ(result.errors.substr(0, warning.size() + c.message.size()), warning + c.message);
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  }
}

// Inputs render to the end of their real data: an MP3 whose length libsndfile only estimates (from a
// first frame that is not its Xing header), into every output type; a WAV and a FLAC cut short
// render what they hold and say both lengths.
TEST_F(RenderTool, InputsRenderToTheEndOfTheirData)
{
  Audio sine = sine_passages({{1.0, -10.0}}, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  // Not every libsndfile build can encode MP3. The test is skipped as a whole then, the checks of
  // the shortened files included.
  if(!format_fits(sine.format, 2, rate))
  {
    GTEST_SKIP() << "this libsndfile writes no MP3";
  }
  write("tagged.mp3", sine);
  // The encoder's first frame is its Xing header (the exact length): dropped, the length is a guess.
  const std::string tagged = slurp(path("tagged.mp3"));
  // In a stereo MPEG-1 Layer III frame the tag follows 4 header bytes and 32 bytes of side
  // information, hence offset 36. "Info" is the same tag in files of constant bit rate. If neither
  // is there, cutting off the first frame would not remove the length.
  ASSERT_TRUE(tagged.compare(36, 4, "Xing") == 0 || tagged.compare(36, 4, "Info") == 0);
  const int bitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  // The size of the first frame in bytes, from its own header: 144 times the bit rate over the
  // sample rate, plus one when the padding bit is set. At 128 kbit/s and 48000 Hz that is 144 *
  // 128000 / 48000 = 384.
  const size_t first_frame = 144 * 1000 * static_cast<size_t>(bitrates[(tagged[2] >> 4) & 0xf]) / rate +
                             ((tagged[2] >> 1) & 1);
  std::ofstream(path("in.mp3"), std::ios::binary) << tagged.substr(first_frame);
  // Opened once here to keep the frame count libsndfile estimates; the end of the loop compares
  // the rendered length with it.
  SF_INFO opened{};
  sf_close(sf_open(path("in.mp3").c_str(), SFM_READ, &opened));

  // Each entry is an output name followed by the extra arguments for it, which is why the name is
  // split off with begin() + 1.
  for(const std::vector<std::string>& output : std::vector<std::vector<std::string>>{
          {"out.wav"}, {"out.flac"}, {"out.aiff"}, {"float.wav", "-e", "float"}})
  {
    const Result result = run(concat({path("in.mp3"), path(output[0])}, concat(expanding, {output.begin() + 1, output.end()})));
    ASSERT_EQ(result.status, 0) << output[0] << ": " << result.errors;
    EXPECT_EQ(result.errors, "") << output[0];
    const Audio rendered = read_audio(path(output[0]));
    // The decoder adds the encoder's delay and pads the last frame.
    EXPECT_GE(rendered.frames(), rate) << output[0];
    // An MP3 frame holds 1152 samples, so up to three extra frames are allowed: between 48000 and
    // 51456 frames in all.
    EXPECT_LE(rendered.frames(), rate + 3 * 1152) << output[0];
    EXPECT_NEAR(tail_level(rendered, 0, 0.8, 0.15), -10.0, 0.5) << output[0];
    // If the estimate happened to be exact, a tool that trusted it would pass as well and the test
    // would show nothing.
    EXPECT_NE(rendered.frames(), opened.frames) << "the fixture's length was no estimate";
  }

  write("long.wav", sine_passages({{2.0, -20.0}}, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  // 16-bit stereo takes 4 bytes per frame, so 44 header bytes plus 48000 * 4 leave exactly one
  // second, while the header still announces two.
  fs::resize_file(path("long.wav"), 44 + rate * 4);
  write("long.flac", sine_passages({{2.0, -20.0}}, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  fs::resize_file(path("long.flac"), fs::file_size(path("long.flac")) / 2);
  // The FLAC is cut at half its bytes, and how many seconds survive depends on how they were
  // compressed. Its message is therefore checked only up to the length from the header, and the
  // rendered length only against wide limits.
  const struct
  {
    const char* name;
    std::string message;
  } cut[] = {{"long.wav", "its header says 2.00 s, 1.00 s of audio are there\n"}, {"long.flac", "its header says 2.00 s, "}};
  for(const auto& c : cut)
  {
    const Result result = run(concat({path(c.name), path("cut.wav")}, expanding));
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.errors;
    const std::string expected = "dravelin-render: warning: \"" + path(c.name) + "\" ends early: " + c.message;
    EXPECT_EQ(result.errors.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    const Audio rendered = read_audio(path("cut.wav"));
    EXPECT_GT(rendered.frames(), rate / 2) << c.name;
    EXPECT_LT(rendered.frames(), 2 * rate) << c.name;
    // The window ends at 0.45 s, inside what the check above requires to be there, so it measures
    // audio and not the cut.
    EXPECT_NEAR(tail_level(rendered, 0, 0.25, 0.2), -20.0, 0.5) << c.name;
  }
}

// Offline renders are repeatable, and a saved state brings back the same settings.
TEST_F(RenderTool, SavedStateRendersTheSameBytes)
{
  // The level keeps crossing the thresholds, so a setting that was lost on the way changes the
  // gain and with it the bytes.
  const std::string in = write("in.wav", wobbling_signal(2, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  const std::vector<std::string> settings =
      concat(expanding, {"--set", "Ratio ch1=4", "--set", "Softness ch2=-1", "--set", "Color ch1=0.3", "--set",
                         "Attack ch2=30", "--set", "Link channels=on"});
  // One run writes both the audio and the state, so the state belongs to exactly the render it is
  // compared with.
  ASSERT_EQ(run(concat({in, path("first.wav"), "--save-state", path("state.bin")}, settings)).status, 0);
  ASSERT_EQ(run(concat({in, path("again.wav")}, settings)).status, 0);
  // No settings are passed here: whatever matches the first render must have come out of the state
  // file.
  ASSERT_EQ(run({in, path("restored.wav"), "--state", path("state.bin")}).status, 0);
  ASSERT_EQ(run({in, path("default.wav")}).status, 0);

  const std::string first = slurp(path("first.wav"));
  EXPECT_EQ(slurp(path("state.bin")).size(), 196u);
  EXPECT_EQ(first, slurp(path("again.wav")));
  EXPECT_EQ(first, slurp(path("restored.wav")));
  // Shows that the settings matter at all; without it, a tool that ignored both settings and state
  // would pass the comparisons above.
  EXPECT_NE(first, slurp(path("default.wav")));
}

// The listing splits on runs of two spaces, and shows the values after the preset and settings.
TEST_F(RenderTool, ListsParametersAndPresets)
{
  // Mixes the three sources of a value: the preset turns middle/side on, one parameter is set by
  // its ID and one by its name.
  const Result params = run({"--preset", "Middle/side compression", "--set", "7=-12", "--set", "Dry/Wet=0.5", "--list-params"});
  ASSERT_EQ(params.status, 0) << params.errors;
  std::map<std::string, std::vector<std::string>> rows = parameter_rows(params.output);
  // The heading is split like the other rows and filed under "Name". It is erased after this check
  // so that the count below is of parameters alone.
  EXPECT_EQ(rows["Name"], (std::vector<std::string>{"ID", "Name", "Range", "Default", "Current", "Unit"}));
  rows.erase("Name");
  ASSERT_EQ(rows.size(), 24u) << params.output;
  // A switch has no unit, so its row has five fields instead of six; Dry/Wet shows a dash in that
  // column.
  const std::vector<std::vector<std::string>> expected = {
      {"0", "Middle/Side processing", "off / on", "off", "on"},
      {"7", "Threshold ch1", "-40.0 .. 0.0", "0.0", "-12.0", "dB"},
      {"13", "RMS ch2", "1.0 .. 100.0", "10.0", "10.0", "ms"},
      {"23", "Dry/Wet", "0.00 .. 1.00", "1.00", "0.50", "-"},
  };
  for(const std::vector<std::string>& row : expected)
  {
    // Looking up a name that was not listed inserts an empty row, which then fails the comparison
    // instead of stopping the test.
    EXPECT_EQ(rows[row[1]], row);
  }
  const Result presets = run({"--list-presets"});
  ASSERT_EQ(presets.status, 0) << presets.errors;
  EXPECT_EQ(presets.output, "0  Serial compression\n1  Middle/side compression\n2  Parallel compression\n");
}

// Every --set goes through one parser: the unit its control shows, with or without a space, in any
// case; decimal numbers only; switches by their texts or 0 and 1, and a refusal that lists them.
TEST_F(RenderTool, OneParserReadsEverySetting)
{
  // The setting goes to the tool as written; the current value is the text the listing must show,
  // so the number is checked after parsing and formatting: -2.5e1 has to come back as -25.0, and 1
  // for a switch as "on".
  const struct
  {
    std::string setting;
    std::string name;
    std::string current; // empty: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {"Makeup Gain ch1=6 dB", "Makeup Gain ch1", "6.0", ""},
      {"Makeup Gain ch2=7.5dB", "Makeup Gain ch2", "7.5", ""},
      {"Attack ch1=25ms", "Attack ch1", "25.0", ""},
      {"Release ch2 = 40 MS", "Release ch2", "40.0", ""},
      {"7=-20 dB", "Threshold ch1", "-20.0", ""},
      {"Threshold ch2=-2.5e1", "Threshold ch2", "-25.0", ""},
      {"Ratio ch1=+4", "Ratio ch1", "4.0", ""},
      {"Link channels=1", "Link channels", "on", ""},
      {"0=ON", "Middle/Side processing", "on", ""},
      {"Sidechain=0", "Sidechain", "off", ""},
      {"7=0x10", "", "", "\"Threshold ch1\" takes a number (in dB), not \"0x10\""},
      {"7=-10 ms", "", "", "\"Threshold ch1\" takes a number (in dB), not \"-10 ms\""},
      {"Ratio ch1=4 dB", "", "", "\"Ratio ch1\" takes a number, not \"4 dB\""},
      {"Attack ch1=nan", "", "", "\"Attack ch1\" takes a number (in ms), not \"nan\""},
      {"Makeup Gain ch1=50 dB", "", "", "\"Makeup Gain ch1\" = 50 dB is out of range: it goes from 0.0 to 40.0 dB"},
      {"0=0.5", "", "", "\"Middle/Side processing\" is a switch: it takes \"off\", \"on\", 0 or 1, not \"0.5\""},
      {"Link channels=yes", "", "", "\"Link channels\" is a switch: it takes \"off\", \"on\", 0 or 1, not \"yes\""},
  };
  for(const auto& c : cases)
  {
    // Listing the parameters applies the settings without rendering, so these cases need no audio
    // files.
    const Result result = run({"--set", c.setting, "--list-params"});
    if(c.current.empty())
    {
      EXPECT_EQ(result.status, 1) << c.setting;
      EXPECT_EQ(result.errors, "dravelin-render: error: " + c.refusal + "\n");
      continue;
    }
    ASSERT_EQ(result.status, 0) << c.setting << ": " << result.errors;
    // Index 4 is the "Current" column. at() throws if the row is missing or too short, where []
    // would read past its end.
    EXPECT_EQ(parameter_rows(result.output)[c.name].at(4), c.current) << c.setting;
  }
}

// The pictures come out as PNG files, with and without an input to render.
TEST_F(RenderTool, DrawsPlotAndCurve)
{
  const std::string in = write("in.wav", sine_passages({{0.5, -50.0}, {0.5, -20.0}}));
  const std::string sidechain = write("sc.wav", sine_passages({{1.0, -10.0}}));
  // All three inputs to the pictures are present in this run; the next one draws a curve from
  // settings alone.
  ASSERT_EQ(run(concat({in, path("out.wav"), "--sidechain", sidechain, "--plot", path("plot.png"), "--curve",
                        path("curve.png")},
                       expanding))
                .status,
            0);
  ASSERT_EQ(run({"--preset", "Middle/side compression", "--set", "Dry/Wet=1", "--curve", path("ms.png")}).status, 0);
  for(const char* picture : {"plot.png", "curve.png", "ms.png"})
  {
    // Compares the eight signature bytes every PNG starts with; what the picture shows is left to
    // other tests.
    EXPECT_EQ(slurp(path(picture)).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
  }
}

namespace
{
  /// The pixels of a PNG that are mostly `green`, by row and column.
  std::vector<std::pair<int, int>> green_pixels(const std::vector<unsigned char>& png)
  {
    // cairo asks for the PNG piece by piece, so the bytes travel with a position that each call
    // moves forward.
    struct Reading
    {
      const std::vector<unsigned char>* bytes;
      size_t at;
    } reading{&png, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
          auto* r = static_cast<Reading*>(closure);
          // Refuses a request beyond the end instead of reading past the vector; cairo then
          // returns a surface in an error state.
          if(r->at + length > r->bytes->size())
            return CAIRO_STATUS_READ_ERROR;
          std::copy_n(r->bytes->data() + r->at, length, data);
          r->at += length;
          return CAIRO_STATUS_SUCCESS;
        },
        &reading);
    // Filled row by row and left to right, so the pairs come out in ascending order, which
    // set_difference() needs in its inputs.
    std::vector<std::pair<int, int>> found;
    // A picture that could not be decoded has no data. The loop then never runs and the result is
    // empty, which the caller's check for a minimum number of pixels turns into a failure.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for(int y = 0; data != nullptr && y < cairo_image_surface_get_height(surface); ++y)
    {
      // Rows start one stride apart, which may be more than four bytes times the width. Each pixel
      // is a 32-bit word with red, green and blue in its low 24 bits.
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
      for(int x = 0; x < cairo_image_surface_get_width(surface); ++x)
      {
        const int red = (row[x] >> 16) & 0xff, green = (row[x] >> 8) & 0xff, blue = row[x] & 0xff;
        // The margin of 60 out of 255 leaves out white, grey and the palest edge pixels, where the
        // three values are close together.
        if(green > red + 60 && green > blue + 60)
          found.emplace_back(y, x);
      }
    }
    // The pixel data belongs to the surface, so it goes only after the last read.
    cairo_surface_destroy(surface);
    return found;
  }
}

// An hour of gains jumping between -4.9 and -0.3 dB every 10 ms, drawn 900 pixels wide: no pixel lies
// outside the band those two values span (joined polylines overshot by several dB).
TEST_F(RenderTool, PlotsDrawNothingOutsideTheData)
{
  // Both pictures are drawn by this one function with the same axes, size and colour, so any
  // difference between them comes from the band.
  const auto chart_of = [](const Band& band) {
    Chart chart;
    chart.x_max = 3600.0;
    Panel panel;
    panel.y_min = -60.0;
    panel.y_max = 12.0;
    Series series{"gain", Colour{0.0, 0.8, 0.0}, {}, {}, 1.6, false};
    series.band = band;
    panel.series.push_back(series);
    chart.panels.push_back(panel);
    return draw_png(chart);
  };
  constexpr size_t windows = 360000;
  Band noisy(2048);
  Band bounds(2048);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> between(-4.9, -0.3);
  for(size_t n = 0; n < windows; ++n)
  {
    // Spreads 360000 windows over 2048 columns, about 176 to each: window 0 goes to column 0 and
    // window 359999 to column 2047. The multiplication comes first, as dividing first would give 0
    // throughout.
    const size_t column = n * 2048 / windows;
    // Even windows take a random value, odd ones an end of the range: -4.9 when divisible by
    // three, otherwise -0.3. The generator's fixed seed repeats the same data in each run.
    noisy.add(column, column, n % 2 == 0 ? between(random) : n % 3 == 0 ? -4.9 : -0.3);
    // Every column of the reference spans both ends, so what it paints is the largest area the
    // data can justify.
    bounds.add(column, column, -4.9);
    bounds.add(column, column, -0.3);
  }
  const std::vector<std::pair<int, int>> drawn = green_pixels(chart_of(noisy));
  const std::vector<std::pair<int, int>> allowed = green_pixels(chart_of(bounds));
  // Guards the comparison below: a chart without green pixels would have none outside the band
  // either.
  ASSERT_GT(drawn.size(), 1000u);
  std::vector<std::pair<int, int>> outside;
  std::set_difference(drawn.begin(), drawn.end(), allowed.begin(), allowed.end(), std::back_inserter(outside));
  // googletest evaluates the streamed message only on failure, when the list has at least one
  // element, so front() is not called on an empty one.
  EXPECT_TRUE(outside.empty()) << outside.size() << " pixels outside, the first at row " << outside.front().first;
}

// The envelope picture: one level panel per channel of the file (one for mono) and the gain panel,
// over the span --plot-range names; the range's errors are usage errors or name the input's length.
TEST_F(RenderTool, PlotsShowTheChannelsAndTheRangeAsked)
{
  for(int channels : {1, 2})
  {
    // Asks for the span from 0.5 s to 2 s of a signal that lasts 3 s, so there is material on both
    // sides that must not appear.
    RunEnvelopes envelopes(rate, channels, false, rate / 2, 2 * rate);
    std::vector<double> ramp(3 * rate);
    // A steadily rising signal gives each moment its own level. Anything from before 0.5 s would
    // lower the first value, anything from after 2 s would raise the last.
    for(size_t i = 0; i < ramp.size(); ++i)
      ramp[i] = 1e-3 * static_cast<double>(i) / rate;
    // Two pointers to the same ramp, enough for the stereo pass; the mono pass is handed the same
    // array.
    const double* pair[2] = {ramp.data(), ramp.data()};
    envelopes.add(pair, nullptr, pair, 3 * rate);
    envelopes.finish();
    const Chart chart = render_chart(envelopes, "title", "subtitle");
    EXPECT_EQ(chart.panels.size(), static_cast<size_t>(channels + 1));
    EXPECT_DOUBLE_EQ(chart.x_min, 0.5);
    EXPECT_DOUBLE_EQ(chart.x_max, 2.0);
    // The ramp (a level growing with time) from 0.5 s to 2 s, and nothing of the rest.
    const Band& input = envelopes.input[0];
    // The ramp reaches 0.0005 at 0.5 s and 0.002 at 2 s, which is about -66 dB and -54 dB.
    EXPECT_NEAR(input.low.front(), 20.0 * std::log10(0.5e-3), 0.1);
    EXPECT_NEAR(input.high.back(), 20.0 * std::log10(2e-3), 0.1);
  }

  const std::string in = write("in.wav", sine_passages({{1.0, -20.0}}));
  const std::string plot = path("plot.png");
  EXPECT_EQ(run(concat({in, path("out.wav"), "--plot", plot, "--plot-range", "0.25:0.5"}, expanding)).status, 0);
  EXPECT_EQ(slurp(plot).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Status 2 is for a range that is wrong by itself, status 1 for one that only the input's length
  // rules out. "1.5:" with no end is thus accepted as a range and fails because the file lasts 1
  // s.
  const struct
  {
    std::string range;
    int status;
    std::string message;
  } faults[] = {
      {"0.5", 2, "--plot-range takes START:END in seconds"},
      {"0x1:2", 2, "--plot-range takes START:END in seconds"},
      {"2:1", 2, "--plot-range ends at or before its start"},
      {"1.5:", 1, "--plot-range starts at 1.50 s but \"" + in + "\" lasts 1.00 s"},
  };
  for(const auto& fault : faults)
  {
    const Result result = run({in, path("bad.wav"), "--plot", path("bad.png"), "--plot-range", fault.range});
    EXPECT_EQ(result.status, fault.status) << fault.range;
    const std::string expected = "dravelin-render: error: " + fault.message;
    EXPECT_EQ(result.errors.substr(0, expected.size()), expected) << fault.range;
    // Even the fault that shows only once the input is known must be found before an output file
    // appears.
    EXPECT_FALSE(fs::exists(path("bad.wav"))) << fault.range;
  }
}

// The curve's legend lists only what is in effect: a linked section 2 follows section 1 and has no
// threshold of its own to mark; the marks say whose threshold they are.
TEST_F(RenderTool, CurveLegendListsWhatIsInEffect)
{
  TransferCurve curve;
  curve.detection_db = {-80.0, 0.0};
  curve.section_output_db[0] = curve.section_output_db[1] = {-100.0, 0.0};
  // The second section is the linked one. Its threshold and ratio differ from the first section's
  // on purpose, so that -12.0 or "ratio 8.0" in the legend could only have come from settings that
  // are not in effect.
  const SectionSettings sections[2] = {{true, false, -30.0, "ratio 2.0"}, {true, true, -12.0, "ratio 8.0"}};
  const Chart chart = curve_chart(curve, sections, "");
  ASSERT_EQ(chart.panels.size(), 1u);
  const Panel& panel = chart.panels.front();
  // One mark for two sections: the linked section's threshold must not be drawn.
  ASSERT_EQ(panel.marks.size(), 1u);
  EXPECT_EQ(panel.marks.front().label, "threshold ch1 -30.0 dB");
  std::string legend;
  // Joins the labels into one text, so the checks below do not depend on which series carries a
  // phrase.
  for(const Series& series : panel.series)
    legend += series.label + "\n";
  EXPECT_NE(legend.find("Channel 2 (right): linked\nfollows channel 1's gain"), std::string::npos) << legend;
  EXPECT_EQ(legend.find("ratio 8.0"), std::string::npos) << legend;
  EXPECT_EQ(legend.find("-12.0"), std::string::npos) << legend;
}

// The editor's picture: the module's own drawing at the run's final values, 1261 x 280, repeatable.
TEST_F(RenderTool, DrawsTheEditor)
{
  // The same command twice with different file names; the two pictures must agree to the byte.
  ASSERT_EQ(run({"--preset", "Serial compression", "--editor", path("serial.png")}).status, 0);
  ASSERT_EQ(run({"--preset", "Serial compression", "--editor", path("again.png")}).status, 0);
  ASSERT_EQ(run({"--preset", "Serial compression", "--set", "Link channels=on", "--editor", path("linked.png")}).status, 0);
  const std::string serial = slurp(path("serial.png"));
  // The size is read from bytes 16 to 23, so the file must reach beyond them before they are
  // indexed.
  ASSERT_GT(serial.size(), 24u);
  EXPECT_EQ(serial.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Reads a big-endian 32-bit number as PNG stores them. The cast through unsigned char keeps a
  // byte above 127 from being sign-extended into the higher bits.
  const auto be32 = [&serial](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(serial[at])) << 24
         | static_cast<uint32_t>(static_cast<unsigned char>(serial[at + 1])) << 16
         | static_cast<uint32_t>(static_cast<unsigned char>(serial[at + 2])) << 8
         | static_cast<unsigned char>(serial[at + 3]);
  };
  // After the 8 signature bytes come the first chunk's length and type, 4 bytes each, then the
  // width at 16 and the height at 20.
  EXPECT_EQ(be32(16), 1261u);
  EXPECT_EQ(be32(20), 280u);
  EXPECT_EQ(slurp(path("again.png")), serial);
  EXPECT_NE(slurp(path("linked.png")), serial) << "linking grays six controls out";
}

// Every command line the tool refuses, and the ones that only inform: exit status, the start of
// the one line it prints, and no file left behind.
TEST_F(RenderTool, CommandLines)
{
  const std::string in = write("in.wav", sine_passages({{0.2, -20.0}}));
  const std::string sidechain = write("sc.wav", sine_passages({{0.2, -20.0}}));
  Audio other_rate = sine_passages({{0.2, -20.0}});
  // Only the declared rate changes, the samples stay; the mismatch is in the header, which is what
  // the tool has to compare.
  other_rate.sample_rate = 44100;
  const std::string sidechain_44k = write("sc44.wav", other_rate);
  const std::string five_channels = write("five.wav", sine_passages({{0.2, -20.0}}, 5));
  std::ofstream(path("text.wav")) << "not audio\n";
  std::ofstream(path("state.bin")) << "not a state\n";
  // A second name for the input. Writing to it would overwrite the input, so comparing path texts
  // is not enough to pass that case.
  fs::create_symlink(in, path("link.wav"));
  const std::string out = path("out.wav");
  const std::string error = "dravelin-render: error: ";

  // Status 1 marks faults found in files or settings, status 2 command lines that are wrong as
  // written. Several cases carry a valid IN and OUT, so the fault has to stop a run that could
  // otherwise render.
  const struct
  {
    std::vector<std::string> arguments;
    int status;
    std::string start; // of stderr, or of stdout when the status is 0
  } cases[] = {
      // Faults in the files or the settings: 1.
      {{path("missing.wav"), out}, 1, error + "cannot read \"" + path("missing.wav") + "\": No such file"},
      {{path("text.wav"), out}, 1, error + "cannot read \"" + path("text.wav") + "\""},
      {{folder.string(), out}, 1, error + "cannot read"},
      {{in, out, "--sidechain", path("missing.wav")}, 1, error + "cannot read"},
      {{five_channels, out}, 1, error + "\"" + five_channels + "\" has 5 channels"},
      {{in, out, "--set", "Treshold ch1=-20"}, 1, error + "unknown parameter \"Treshold ch1\"; the parameters are"},
      {{in, out, "--set", "99=1"}, 1, error + "unknown parameter \"99\"; the IDs go from 0 to 23"},
      {{in, out, "--set", "Threshold ch1=-50"}, 1, error + "\"Threshold ch1\" = -50 is out of range: it goes from -40.0 to 0.0 dB"},
      {{in, out, "--set", "Threshold ch1=loud"}, 1, error + "\"Threshold ch1\" takes a number"},
      {{in, out, "--set", "Link channels=maybe"}, 1, error + "\"Link channels\" is a switch: it takes \"off\", \"on\", 0 or 1"},
      {{in, out, "--preset", "Loud"}, 1, error + "unknown preset \"Loud\""},
      {{in, out, "--preset", "3"}, 1, error + "unknown preset \"3\""},
      {{in, out, "--sidechain", sidechain_44k}, 1, error + "the side-chain is at 44100 Hz"},
      {{in, out, "--state", path("state.bin")}, 1, error + "\"" + path("state.bin") + "\" is not a saved Dravelin state"},
      {{in, in}, 1, error + "\"" + in + "\" is an input of this run; refusing to write over it"},
      {{in, path("link.wav")}, 1, error + "\"" + path("link.wav") + "\" is an input"},
      {{in, out, "--sidechain", sidechain, "--save-state", sidechain}, 1, error + "\"" + sidechain + "\" is an input"},
      {{in, out, "--plot", path("plot.png"), "--curve", path("plot.png")}, 1, error + "\"" + path("plot.png") + "\" is named as two outputs"},
      {{in, out, "--plot", path("no/such/folder/plot.png")}, 1, error + "cannot write"},
      {{in, path("no/such/folder/out.wav")}, 1, error + "cannot write"},
      {{in, out, "--module", path("nothing.vst3")}, 1, error + "no Dravelin module at"},
      // Malformed command lines: 2.
      {{in, out, "--block", "0"}, 2, error + "--block takes a block size from 1"},
      {{in, out, "--block", "many"}, 2, error + "--block takes a whole number, not \"many\""},
      {{in, out, "--precision", "16"}, 2, error + "--precision takes 32 or 64"},
      {{in, out, "--set", "Dry/Wet"}, 2, error + "--set takes \"NAME=VALUE\" or \"ID=VALUE\""},
      {{in, out, "--set"}, 2, error + "--set needs a value"},
      {{in, out, "--list-presets=yes"}, 2, error + "--list-presets takes no value"},
      {{in, out, "--frobnicate"}, 2, error + "unknown option --frobnicate (see --help)"},
      {{in, out, "-x"}, 2, error + "unknown option -x"},
      {{in}, 2, error + "expected IN OUT, got 1 file name"},
      {{in, out, path("third.wav")}, 2, error + "expected IN OUT, got 3 file names"},
      {{}, 2, error + "expected IN OUT"},
      {{"-", out}, 2, error + "\"-\" (standard input or output) is not supported"},
      {{in, "-"}, 2, error + "\"-\" (standard input or output) is not supported"},
      {{in, out, "--encoding", "pcm8"}, 2, error + "unknown --encoding \"pcm8\"; the encodings are pcm16"},
      {{in, path("out.flac"), "-e", "float"}, 2, error + "FLAC files do not store float samples"},
      {{in, path("out.mp3")}, 2, error + "cannot tell the output type from the extension \".mp3\"; the types are wav"},
      {{in, path("out")}, 2, error + "cannot tell the output type from \"" + path("out") + "\", which has no extension"},
      {{in, out, "--type", "mp3"}, 2, error + "unknown --type \"mp3\"; the types are wav"},
      {{in, out, "--plot", path("plot.jpg")}, 2, error + "--plot writes PNG pictures; name the file *.png"},
      {{"--editor", path("editor.jpg")}, 2, error + "--editor writes PNG pictures; name the file *.png"},
      {{"--plot", path("plot.png"), "--save-state", path("s")}, 2, error + "--plot needs IN OUT"},
      {{"--sidechain", sidechain, "--curve", path("c.png")}, 2, error + "--sidechain needs IN OUT"},
      {{in, out, "--list-params"}, 2, error + "--list-params and --list-presets render nothing; drop IN OUT"},
      {{"--list-params", "--save-state", path("s")}, 2, error + "--save-state does nothing with --list-params; run it on its own"},
      {{"--list-presets", "--plot", path("p.png")}, 2, error + "--plot does nothing with --list-presets"},
      {{"--list-presets", "--preset", "1"}, 2, error + "--preset does not change the factory presets --list-presets lists"},
      {{"--curve", path("c.png"), "--block", "64"}, 2, error + "--block needs IN OUT"},
      {{in, out, "--plot-range", "0:1"}, 2, error + "--plot-range needs --plot"},
      {{in, out, "--plot", path("a.png"), "--plot", path("b.png")}, 2, error + "--plot is given twice; it takes one value"},
      {{in, out, "--preset", "0", "--preset", "1"}, 2, error + "--preset is given twice"},
      {{in, out, "-e", "float", "--encoding", "pcm16"}, 2, error + "--encoding is given twice"},
      // Only information: 0, on stdout.
      {{"--help"}, 0, "Usage: dravelin-render IN OUT [options]"},
      {{"-h"}, 0, "Usage: dravelin-render IN OUT [options]"},
      {{"--version"}, 0, "dravelin-render " DRAVELIN_VERSION "\n"},
  };
  // Taken after all fixtures are in place and before the first case, so it is the listing each
  // case has to leave behind, temporary files included.
  const std::vector<std::string> before = files();
  const std::string original = slurp(in);
  for(const auto& c : cases)
  {
    const Result result = run(c.arguments);
    // Only a label for failures. The case with no arguments needs its own text, as back() must not
    // be called on an empty list.
    const std::string shown = c.arguments.empty() ? "(nothing)" : c.arguments.back();
    EXPECT_EQ(result.status, c.status) << shown << ": " << result.errors;
    const std::string& text = c.status == 0 ? result.output : result.errors;
    EXPECT_EQ(text.substr(0, c.start.size()), c.start) << shown;
    // The informing options may print many lines, so the limit of one line and the empty stdout
    // apply to refusals only.
    if(c.status != 0)
    {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_EQ(result.output, "") << shown;
    }
    EXPECT_EQ(files(), before) << shown;
  }
  // The listings compare names, not contents; this shows that the cases naming the input as an
  // output did not touch it.
  EXPECT_EQ(slurp(in), original);
}

// An existing output is replaced as sox would: refused when read-only, written through a symbolic link
// (the link stays), its mode kept; what a killed run left beside it is removed, a running one's not.
TEST_F(RenderTool, OutputsReplaceWithCare)
{
  const std::string in = write("in.wav", sine_passages({{0.2, -20.0}}));
  const std::string original = slurp(in);
  // The permission bits alone, without the file type, so they can be compared with a plain set of
  // permissions.
  const auto mode = [](const std::string& file) { return fs::status(file).permissions() & fs::perms::mask; };

  fs::copy_file(in, path("locked.wav"));
  fs::permissions(path("locked.wav"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Result locked = run(concat({in, path("locked.wav")}, expanding));
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.errors, "dravelin-render: error: cannot write \"" + path("locked.wav") + "\": Permission denied\n");
  EXPECT_EQ(slurp(path("locked.wav")), original);

  fs::create_directory(path("elsewhere"));
  // The target does not exist yet, and its path is relative to the folder holding the link, not to
  // the working directory. The tool has to resolve it that way and create the file there.
  fs::create_symlink("elsewhere/target.wav", path("link.wav"));
  ASSERT_EQ(run(concat({in, path("link.wav")}, expanding)).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.wav")));
  // 0.2 s at 48000 Hz are 9600 frames, read from the target itself and not through the link.
  EXPECT_EQ(read_audio(path("elsewhere/target.wav")).frames(), rate / 5);

  fs::copy_file(in, path("shared.wav"));
  // Owner read and write, group read, nothing for others: a file newly made under the common umask
  // of 022 would let others read it, so a lost mode shows.
  fs::permissions(path("shared.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(run(concat({in, path("shared.wav")}, expanding)).status, 0);
  EXPECT_EQ(mode(path("shared.wav")), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The kept mode would prove little if the file had not been replaced, so the contents must
  // differ from the copy.
  EXPECT_NE(slurp(path("shared.wav")), original);

  // Makes a process ID that belongs to no running process: the child exits at once, and waiting
  // for it releases the ID.
  const pid_t gone = fork();
  if(gone == 0)
    _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  // The two files differ in the process ID within their names, one finished and one alive (this
  // test's own). That is the only sign by which the tool can tell a leftover from a render in
  // progress.
  const std::string leftover = path(".out.wav.dravelin-render-unfinished." + std::to_string(gone) + ".a1b2c3");
  const std::string running = path(".out.wav.dravelin-render-unfinished." + std::to_string(getpid()) + ".d4e5f6");
  std::ofstream(leftover) << "half a render";
  std::ofstream(running) << "a render going on";
  ASSERT_EQ(run(concat({in, path("out.wav")}, expanding)).status, 0);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(running));
}

// Every program of the package answers -h, --help and --version on stdout, and refuses options and
// file names it does not take with one line and status 2, writing nothing.
TEST_F(RenderTool, EveryHelperAnswersHelpAndRefusesTheRest)
{
  // The other programs are looked for in the folder that holds dravelin-render.
  const fs::path tools = fs::path(DRAVELIN_RENDER).parent_path();
  const struct
  {
    const char* program;
    std::vector<std::string> wrong; // arguments it refuses, with this message
    std::string refusal;
  } cases[] = {
      {"dravelin-render", {"-x"}, "unknown option -x"},
      {"dravelin-generate", {path("a.txt"), path("b.txt")},
       "writes WAV files; name the file *.wav, not \"" + path("a.txt") + "\""},
      {"dravelin-generate", {path("a.wav")}, "expected MAIN.wav SIDECHAIN.wav, got 1 argument"},
      {"dravelin-curve-shapes", {"-x"}, "unknown option -x"},
      {"dravelin-curve-shapes", {folder.string(), folder.string()}, "expected OUTPUT_FOLDER, got 2 arguments"},
      {"dravelin-bitmaps", {folder.string(), "--preview", path("p.jpg")},
       "writes PNG pictures; name the file *.png, not \"" + path("p.jpg") + "\""},
      {"dravelin-bitmaps", {"--preview"}, "--preview needs a value"},
      {"dravelin-demo", {"x"}, "takes no arguments, got 1 argument"},
  };
  const std::vector<std::string> before = files();
  for(const auto& c : cases)
  {
    const std::string program = (tools / c.program).string();
    if(!fs::exists(program))
      continue; // a build without the bitmaps or the demo
    for(const char* help : {"-h", "--help"})
    {
      const Result result = run({help}, program);
      EXPECT_EQ(result.status, 0) << c.program << " " << help;
      // rfind() with position 0 can match only at the very start, which makes this a test for a
      // prefix.
      EXPECT_EQ(result.output.rfind(std::string("Usage: ") + c.program, 0), 0u) << c.program << ": " << result.output;
    }
    EXPECT_EQ(run({"--version"}, program).output, std::string(c.program) + " " DRAVELIN_VERSION "\n");
    const Result refused = run(c.wrong, program);
    EXPECT_EQ(refused.status, 2) << c.program;
    // The message names the program that refused and ends by pointing to its help, in the same
    // form for all of them.
    EXPECT_EQ(refused.errors, std::string(c.program) + ": error: " + c.refusal + " (see --help)\n");
    EXPECT_EQ(files(), before) << c.program;
  }
}

// The output's type follows its extension (or --type), and two renders give the same bytes in every
// type, float ones too (libsndfile's PEAK chunk would carry the time of writing).
TEST_F(RenderTool, EveryTypeRendersTheSameBytesTwice)
{
  const std::string in = write("in.wav", wobbling_signal(2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  // The input holds float samples. Where no encoding is given the output keeps them, except in
  // FLAC, which falls back to 24 bits; "out.flac.wav" and "out.bin" check that the last extension
  // counts and that --type stands in for one.
  const struct
  {
    std::string name;
    std::vector<std::string> type;
    int format; // as read back
  } cases[] = {
      {"out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"out.WAVE", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"out.w64", {}, SF_FORMAT_W64 | SF_FORMAT_FLOAT},
      {"out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, // FLAC stores no float
      {"out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"out.aif", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"out.caf", {}, SF_FORMAT_CAF | SF_FORMAT_FLOAT},
      {"out.au", {}, SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"out.snd", {}, SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"out.bin", {"--type", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"out.flac.wav", {"-t", "wav"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"out16.flac", {"--encoding", "pcm16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"out32.wav", {"-e", "pcm32"}, SF_FORMAT_WAV | SF_FORMAT_PCM_32},
      {"out64.aiff", {"-e", "double"}, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},
  };
  std::vector<std::string> first;
  for(const auto& c : cases)
  {
    const Result result = run(concat(concat({in, path(c.name)}, expanding), c.type));
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.errors;
    // Stored in the order of the cases, so the second pass can find its counterpart by index.
    first.push_back(slurp(path(c.name)));
    const Audio output = read_audio(path(c.name));
    // The masks keep the container and the sample encoding and drop the byte-order flags, which a
    // reader may report in addition.
    EXPECT_EQ(output.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format) << c.name;
    EXPECT_EQ(output.frames(), rate) << c.name;
  }
  // An empty input gives an empty file that reads back (FLAC writes its header with the first samples).
  const std::string empty = write("empty.wav", sine_passages({}));
  for(const auto& c : cases)
  {
    // The prefix keeps these files from overwriting the first renders' names. Each also asks for a
    // plot, which has to cope with a span of no length.
    const std::string name = "empty-" + c.name;
    ASSERT_EQ(run(concat({empty, path(name), "--plot", path(name + ".png")}, c.type)).status, 0) << name;
    EXPECT_EQ(read_audio(path(name)).frames(), 0) << name;
  }
  // Time stamps have a resolution of a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for(size_t n = 0; n < std::size(cases); ++n)
  {
    ASSERT_EQ(run(concat(concat({in, path(cases[n].name)}, expanding), cases[n].type)).status, 0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files on a mismatch.
    EXPECT_TRUE(slurp(path(cases[n].name)) == first[n]) << cases[n].name << " differs from the first render";
  }
}

namespace
{
  /// A long stereo 16-bit WAV of a sine stepping between a quiet and a loud level, written in chunks.
  void write_long_file(const std::string& path, double seconds)
  {
    PendingFile file(path);
    AudioWriter writer(file.take_descriptor(), path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate);
    // One second of interleaved stereo, reused for each second of the file, so ten minutes never
    // sit in the test's own memory.
    std::vector<double> chunk(2 * rate);
    for(int64_t second = 0; second < static_cast<int64_t>(seconds); ++second)
    {
      // The RMS levels are about -9 dB and -53 dB, one on each side of the -30 dB threshold, so
      // the gain keeps moving through the whole file. A second holds 440 whole cycles, so the
      // phase runs on from chunk to chunk.
      const double amplitude = second % 2 == 0 ? 0.5 : 0.003;
      for(int64_t i = 0; i < rate; ++i)
      {
        chunk[static_cast<size_t>(2 * i)] = chunk[static_cast<size_t>(2 * i + 1)] =
            amplitude * std::sin(two_pi * 440.0 * static_cast<double>(i) / rate);
      }
      writer.write(chunk.data(), rate);
    }
    // The writer has to finish the file before commit() puts it under its final name.
    writer.close();
    file.commit();
  }
}

// The tool streams: ten minutes (some 460 MB of samples per copy as doubles) stay within a few MB
// of memory besides the module, with the envelope picture and a side-chain too.
TEST_F(RenderTool, LongFilesStreamInBoundedMemory)
{
  write_long_file(path("long.wav"), 600.0);
  write_long_file(path("sc.wav"), 600.0);
  // Uses start() and not run(), because wait4() then reports the memory use of exactly this
  // process.
  const pid_t pid = start(concat({path("long.wav"), path("out.wav"), "--sidechain", path("sc.wav"), "--plot",
                                  path("plot.png")},
                                 expanding));
  int status = 0;
  struct rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizers keep freed memory in quarantine and add their shadow: the figure means something only without.
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak resident set in kB";
#endif
  // A reader gives the length without loading the audio, which would take hundreds of megabytes
  // here.
  EXPECT_EQ(AudioReader(path("out.wav")).frames(), 600 * rate);
  EXPECT_EQ(slurp(path("plot.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// SIGINT and SIGTERM in the middle of a run leave none of its files, and end it by that signal
// (a shell reports 130 and 143).
TEST_F(RenderTool, SignalsRemoveEveryTemporaryFile)
{
  // Ten minutes of audio keep the run going long enough for the signal to arrive in the middle of
  // it.
  write_long_file(path("long.wav"), 600.0);
  for(int signal : {SIGINT, SIGTERM})
  {
    const std::vector<std::string> before = files();
    // Four outputs are asked for (audio, plot, curve and state), which is where the four temporary
    // files expected below come from.
    const pid_t pid = start(concat({path("long.wav"), path("out.wav"), "--plot", path("plot.png"), "--curve",
                                    path("curve.png"), "--save-state", path("state")},
                                   expanding));
    // Wait until the audio is being written: four hidden temporary files, one of them growing.
    bool writing = false;
    // Polls every 5 ms, at most 2000 times, so it gives up after some ten seconds instead of
    // hanging when the render does not start.
    for(int tries = 0; tries < 2000 && !writing; ++tries)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for(const auto& entry : fs::directory_iterator(folder))
      {
        const std::string name = entry.path().filename().string();
        std::error_code gone;
        // More than a megabyte under the hidden name means samples are being written, not merely a
        // header, so the signal lands during the rendering itself.
        writing = writing || (name.rfind(".out.wav.", 0) == 0 && fs::file_size(entry.path(), gone) > 1000000);
      }
    }
    ASSERT_TRUE(writing) << "the render never got going";
    EXPECT_EQ(files().size(), before.size() + 4);
    // start() runs no shell, so the signal goes to the tool and not to a parent of it.
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool has to die by the signal after cleaning up. An ordinary exit with status 130 would
    // look the same in a shell but fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(files(), before) << strsignal(signal);
    // Read after waitpid(), when the tool can add nothing more to it.
    const std::string log = slurp(folder.parent_path() / (folder.filename().string() + ".log"));
    // sigabbrev_np() gives the name without its prefix, "INT" or "TERM", so the text ends in
    // SIGINT or SIGTERM.
    EXPECT_NE(log.find(std::string("dravelin-render: error: interrupted by SIG") + sigabbrev_np(signal) +
                       "; no output written\n"),
              std::string::npos)
        << log;
  }
}
