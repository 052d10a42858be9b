// Audio through lilv: the VST 3 module's output bytes for the fixed cases, the host's bypass, and a run
// that allocates nothing and starts no thread while the controls move.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "lv2/Lv2Ports.h"
#include "plugin/DravelinParams.h"
#include "tests/host/OutputCases.h"
#include "tests/lv2/Lv2TestHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadCreationCounter.h"

namespace
{
  using Lv2TestHost::Instance;

  /// An instance of the cases' rate and largest block, its ports by the plug-in's layout.
  struct Running
  {
    // Both settings go straight to Instance: announced at -1 makes it announce max_block, 0 makes
    // it announce nothing, and sidechain false leaves the side-chain ports unconnected.
    explicit Running(Lv2TestHost::World& world, bool sidechain = true, int32_t announced = -1)
      : instance(world, 44100.0, OutputCases::max_block, sidechain, announced)
    {
    }

    // The reference points into the memory the port is connected to, so a value written here takes
    // effect at the next run without any further call.
    float& param(int index) { return instance.values[ports.param(index)]; }
    /// As an export runs: each block waits for the gain tables, so the output does not depend on how
    /// fast they refill.
    void freewheel() { instance.values[ports.freewheel()] = 1; }

    /// Runs `in` (one array per input channel, side-chain included) through in the blocks given; answers
    /// the outputs, interleaved.
    std::vector<float> process(const std::vector<std::vector<float>>& in, const int* blocks, size_t n_blocks)
    {
      // The first channel sets the length for all, so the other channels must hold at least as
      // many samples.
      const size_t frames = in.front().size();
      std::vector<float> out;
      size_t start = 0;
      // The block list repeats until the input is used up, and the last block is cut to what is
      // left. With {1024, 3, 1000} and 5000 frames the runs are 1024, 3, 1000, 1024, 3, 1000 and
      // 946. No block may exceed OutputCases::max_block, the length of the port arrays, and at
      // least one must be positive or the loop would not end.
      for(size_t b = 0; start < frames; ++b)
      {
        const size_t length = std::min(static_cast<size_t>(blocks[b % n_blocks]), frames - start);
        // All n_inputs channels are copied even when the side-chain is unconnected. Its arrays
        // exist in that case too, but the plug-in was given no pointer to them.
        for(int c = 0; c < ports.n_inputs; ++c)
          std::copy_n(in[static_cast<size_t>(c)].data() + start, length, instance.audio[ports.input(c)].data());
        instance.run(static_cast<uint32_t>(length));
        // Frame by frame, then channel by channel: with two outputs, frame 3 lands at positions 6
        // and 7.
        for(size_t i = 0; i < length; ++i)
          for(int c = 0; c < ports.n_outputs; ++c)
            out.push_back(instance.audio[ports.output(c)][i]);
        start += length;
      }
      return out;
    }

    Instance instance;
    // These indices come from the plug-in's own layout, while the instance's arrays are sized by
    // the port count lilv reads from the bundle. The two must number the ports alike.
    Lv2Ports ports{*create_dravelin()};
  };

  std::vector<std::vector<float>> narrowed(const OutputCases::Channels& channels)
  {
    std::vector<std::vector<float>> result;
    for(const auto& channel : channels)
      result.emplace_back(channel.begin(), channel.end());
    return result;
  }

  /// Loads the factory preset `name` from the bundle as a host does: lilv sets the ports it names.
  void load_preset(Lv2TestHost::World& world, Instance& instance, const char* name)
  {
    // Loading the bundle reads its manifest, which merely announces a preset.
    // lilv_world_load_resource then reads the file that describes it, so it has to come before the
    // state is made.
    const std::string uri = Lv2Uris::preset(dravelin_identity(), name);
    LilvNode* node = lilv_new_uri(world.world, uri.c_str());
    lilv_world_load_resource(world.world, node);
    LilvState* state = lilv_state_new_from_world(world.world, &instance.uris.map_feature, node);
    lilv_node_free(node);
    ASSERT_NE(state, nullptr) << uri;
    // The callback has to be a plain function pointer and so captures nothing; the instance
    // reaches it through the user pointer. The values land in the port array, and the plug-in sees
    // them at the next run.
    lilv_state_restore(
        state, instance.instance,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
          auto& target = *static_cast<Instance*>(user);
          // Values of another size are skipped, while a symbol the plug-in lacks makes port()
          // throw.
          if(size == sizeof(float))
            target.values[target.port(symbol)] = *static_cast<const float*>(value);
        },
        &instance, 0, nullptr);
    lilv_state_free(state);
  }

  std::vector<float> read_floats(const std::string& path)
  {
    // A file that cannot be opened gives an empty vector, which the caller's size check turns into
    // a failure.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Trailing bytes that do not fill a float are dropped: 10 bytes give 2 values.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }
}

TEST(Lv2Process, SameOutputBytesAsTheVst3ModuleInEveryCaseOf32BitSamples)
{
  // A folder of this run's own: other builds' tests may run beside it.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dravelin-lv2-output-bytes-" + std::to_string(getpid()));
  // Process ids are reused, so a folder left by an earlier run may already bear this name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string command = std::string(DRAVELIN_OUTPUT_BYTES) + " " + DRAVELIN_BUNDLE_PATH + " " + folder.string()
                            + " >/dev/null";
  // The command writes the VST 3 side of the comparison, one .raw file per case name, so nothing
  // below makes sense if it fails.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  Lv2TestHost::World world;
  std::vector<OutputCases::Case> cases;
  std::vector<std::unique_ptr<Running>> instances;
  for(const OutputCases::Case& c : OutputCases::cases())
  {
    // Just the cases of 32-bit samples are compared, as the LV2 audio ports carry floats.
    if(c.precision != 32)
      continue;
    cases.push_back(c);
    // Four inputs mean a connected side-chain. The instance lives on the heap because the plug-in
    // keeps the addresses of its arrays and Instance cannot be copied, while the vector that holds
    // it grows.
    auto running = std::make_unique<Running>(world, c.inputs == 4);
    running->freewheel();
    // A negative preset marks a case that brings its own parameter values.
    if(c.preset >= 0)
      load_preset(world, running->instance, DravelinParams::presets[c.preset].name);
    else
      for(int index = 0; index < DravelinParams::count; ++index)
        running->param(index) = static_cast<float>(c.values[static_cast<size_t>(index)]);
    // The audio arrays still hold zeros, so this feeds 64 silent frames under the case's settings.
    // Its output is not part of the comparison.
    running->instance.run(64);
    instances.push_back(std::move(running));
  }

  const std::vector<std::vector<float>> in = narrowed(OutputCases::input());
  int identical = 0;
  for(size_t n = 0; n < cases.size(); ++n)
  {
    SCOPED_TRACE(cases[n].name);
    const std::vector<float> vst3 = read_floats((folder / (cases[n].name + ".raw")).string());
    const std::vector<float> lv2 = instances[n]->process(in, OutputCases::blocks, std::size(OutputCases::blocks));
    // The sizes must agree first, since memcmp reads vst3.size() floats from both buffers.
    ASSERT_EQ(vst3.size(), lv2.size());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as numbers but
    // differ here.
    const bool same = std::memcmp(vst3.data(), lv2.data(), vst3.size() * sizeof(float)) == 0;
    EXPECT_TRUE(same);
    identical += same ? 1 : 0;
  }
  // The fixed count keeps the test from passing with cases missing. It has to change when a 32-bit
  // case is added or removed.
  EXPECT_EQ(cases.size(), 36u);
  std::printf("%d of %zu cases identical to the VST 3 module's bytes\n", identical, cases.size());
  std::filesystem::remove_all(folder);
}

TEST(Lv2Process, BlocksLongerThanAnnouncedOrWithNothingAnnouncedGiveTheSameOutput)
{
  Lv2TestHost::World world;
  const std::vector<std::vector<float>> in = narrowed(OutputCases::input());
  const int blocks[] = {1024, 3, 1000};
  std::vector<float> outputs[3];
  // The first run is the reference, with its longest block just as announced. In the second, the
  // 1024-frame block is ten times the announced 100; in the third, the plug-in gets an empty
  // option list.
  const int32_t announced[] = {1024, 100, 0};
  for(size_t n = 0; n < std::size(announced); ++n)
  {
    Running running(world, true, announced[n]);
    running.param(DravelinParams::dry_wet_mix) = 1;
    running.param(DravelinParams::threshold_ch1) = -20;
    running.param(DravelinParams::threshold_ch2) = -30;
    running.freewheel();
    outputs[n] = running.process(in, blocks, std::size(blocks));
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST(Lv2Process, DisabledThroughTheEnabledPortTheOutputsAreTheInputs)
{
  Lv2TestHost::World world;
  Running running(world);
  running.param(DravelinParams::dry_wet_mix) = 1;
  running.param(DravelinParams::threshold_ch1) = -20;
  // The port is cleared before the first run, so the very first output frame must already be the
  // input, with no fade allowed.
  running.instance.values[running.ports.enabled()] = 0;
  const std::vector<std::vector<float>> in = narrowed(OutputCases::input());
  const int block[] = {256};
  const std::vector<float> out = running.process(in, block, 1);
  // The outputs are two interleaved channels: i = 7 is channel 1, frame 3. The equality is exact
  // and without offset, which fits the latency of 0 checked below.
  for(size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], in[i % 2][i / 2]) << i;
  EXPECT_EQ(running.instance.values[running.ports.latency()], 0.0f);
}

TEST(Lv2Process, RunWithMovingControlsAllocatesNothingAndStartsNoThread)
{
  Lv2TestHost::World world;
  for(const int block : {64, 512})
  {
    SCOPED_TRACE(block);
    Running running(world);
    running.param(DravelinParams::dry_wet_mix) = 1;
    running.param(DravelinParams::threshold_ch1) = -20;
    running.param(DravelinParams::sidechain) = 1;
    const std::vector<std::vector<float>> in = narrowed(OutputCases::input());
    // The input is filled once, before counting starts, and the same block is fed to all the runs.
    for(int c = 0; c < running.ports.n_inputs; ++c)
      std::copy_n(in[static_cast<size_t>(c)].data(), block, running.instance.audio[running.ports.input(c)].data());
    // From the very first run on: every topology, each met first in its run, then curve settings,
    // switches (rewiring the graph) and times, a different one every block.
    AllocationCounter::start_all_threads();
    ThreadCreationCounter::start();
    // Five bits give 32 combinations. The low four go to middle_side and the three parameters
    // numbered after it, the fifth to the side-chain: 21 is 10101 in binary, so it sets
    // middle_side, the second one after it and the side-chain. The four parameters must stay
    // neighbours for this to hold.
    for(int switches = 0; switches < 32; ++switches)
    {
      for(int bit = 0; bit < 4; ++bit)
        running.param(DravelinParams::middle_side + bit) = static_cast<float>((switches >> bit) & 1);
      running.param(DravelinParams::sidechain) = static_cast<float>(switches >> 4);
      running.instance.run(static_cast<uint32_t>(block));
    }
    const int moving[] = {DravelinParams::ratio_ch1,   DravelinParams::softness_ch1, DravelinParams::color_ch2,
                          DravelinParams::middle_side, DravelinParams::link_channels, DravelinParams::attack_ch2,
                          DravelinParams::enable_ch1,  DravelinParams::makeup_ch1};
    // Five seconds of audio: 3445 blocks of 64 frames, or 430 of 512.
    const int blocks = 5 * 44100 / block;
    for(int n = 0; n < blocks; ++n)
    {
      const int index = moving[static_cast<size_t>(n) % std::size(moving)];
      const DravelinParams::Param& param = DravelinParams::params[static_cast<size_t>(index)];
      // Seven positions from minimum to maximum in steps of a sixth. Eight controls and seven
      // positions share no factor, so each control meets each position within 56 blocks. Block 9
      // sets softness_ch1 a third of the way up.
      const double at = (n % 7) / 6.0;
      running.param(index) = static_cast<float>(param.minimum + at * (param.maximum - param.minimum));
      running.instance.run(static_cast<uint32_t>(block));
    }
    // Counting stops before the checks, because the test framework may itself allocate.
    ThreadCreationCounter::stop();
    AllocationCounter::stop();
    EXPECT_EQ(AllocationCounter::count(), 0);
    EXPECT_EQ(ThreadCreationCounter::count(), 0);
  }
  // The skip comes last, so the allocation checks have already run for both block sizes.
  if(!ThreadCreationCounter::available())
    GTEST_SKIP() << "thread creation is not counted under the sanitizers";
}
