// dravelin-render: renders audio files through the Dravelin VST 3 module, offline.

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/Interrupt.h"
#include "tools/render/Options.h"
#include "tools/render/OutputFile.h"
#include "tools/render/Pictures.h"
#include "tools/render/Plugin.h"
#include "tools/render/Settings.h"
#include "tools/render/TransferCurve.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sndfile.h>
#include <unistd.h>

using namespace DravelinRender;

namespace
{
  // Files shorter than this render too fast to need a progress bar.
  constexpr double progress_min_seconds = 5.0;
  // Without an input, the settings arrive with one short silent block at this rate.
  constexpr int64_t settings_block = 64;
  // The transfer curve is measured at this rate too when there is no input to take one from.
  constexpr int rate_without_input = 48000;

  // Messages go to stderr, which keeps stdout for the lists, the usage and the version.
  void say(const char* kind, const std::string& text)
  {
    std::fprintf(stderr, "dravelin-render: %s: %s\n", kind, text.c_str());
  }

  void warn(const std::string& text) { say("warning", text); }

  std::string seconds_text(double seconds)
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", seconds);
    return text;
  }

  /// A bar on stderr, drawn only when stderr is a terminal.
  class Progress
  {
  public:
    // Whether to draw is settled once, here; a disabled bar makes update and the destructor do
    // nothing.
    Progress(int64_t total, bool wanted)
      : total(total), enabled(wanted && isatty(STDERR_FILENO) != 0)
    {
    }
    ~Progress()
    {
      // Overwrites the bar with blanks: its line is 57 characters long (11 + 40 + 2 + 4), so 60
      // cover it. This also runs when an exception leaves the render, so the error message starts
      // on an empty line.
      if(enabled && drawn >= 0)
      {
        std::fprintf(stderr, "\r%*s\r", 60, "");
      }
    }
    void update(int64_t done)
    {
      // The total is the divisor below, so an empty input has to return here.
      if(!enabled || total <= 0)
      {
        return;
      }
      const int percent = static_cast<int>(done * 100 / total);
      // Redraws only when the whole percentage moves, however small the blocks are.
      if(percent == drawn)
      {
        return;
      }
      drawn = percent;
      constexpr int width = 40;
      // 37 % fills 37 × 40 / 100 = 14 places with marks and pads the other 26 with blanks. The
      // literal below holds 40 marks and must grow with `width`.
      const int filled = percent * width / 100;
      std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "########################################",
                   width - filled, "", percent);
      std::fflush(stderr);
    }

  private:
    int64_t total;
    bool enabled;
    int drawn = -1;
  };

  // Takes the whole file into memory. An empty file gives an empty vector, which check_state
  // refuses later by its size.
  std::vector<unsigned char> read_bytes(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    if(!file)
    {
      throw RenderError("cannot read \"" + path + "\": " + std::strerror(errno));
    }
    // Stream buffer iterators pass on each byte, blanks included. The extra parentheses keep the
    // line from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if(file.bad())
    {
      throw RenderError("cannot read \"" + path + "\"");
    }
    return bytes;
  }

  std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

  /// Refuses output paths that name an input or each other.
  void check_paths(const Options& options)
  {
    const std::vector<std::string> inputs = {options.input, options.sidechain, options.state_in};
    const std::vector<std::string> outputs = {options.output, options.plot, options.curve, options.editor,
                                              options.state_out};
    for(size_t o = 0; o < outputs.size(); ++o)
    {
      // An empty path stands for an option that was not given.
      if(outputs[o].empty())
      {
        continue;
      }
      for(const std::string& input : inputs)
      {
        if(!input.empty() && same_file(outputs[o], input))
        {
          throw RenderError("\"" + outputs[o] + "\" is an input of this run; refusing to write over it");
        }
      }
      // Starting after `o` compares each pair of outputs once and no output with itself.
      for(size_t other = o + 1; other < outputs.size(); ++other)
      {
        if(!outputs[other].empty() && same_file(outputs[o], outputs[other]))
        {
          throw RenderError("\"" + outputs[o] + "\" is named as two outputs");
        }
      }
    }
  }

  /// The inputs, open for streaming: the main file and the side-chain, from --sidechain or from
  /// channels 3 and 4 of a four-channel main file.
  struct Inputs
  {
    // Stays null when the run does not render; `sidechain` is null unless --sidechain was given.
    std::unique_ptr<AudioReader> main;
    std::unique_ptr<AudioReader> sidechain;

    // Dereferences `main`, so ask this and has_sidechain() only once an input is open.
    bool four_channels() const { return main->channels() == 4; }
    bool has_sidechain() const { return sidechain != nullptr || four_channels(); }
  };

  Inputs open_inputs(const Options& options)
  {
    Inputs inputs;
    inputs.main = std::make_unique<AudioReader>(options.input);
    // The reader lives on the heap, so this reference stays valid while `inputs` is returned or
    // moved.
    const AudioReader& main = *inputs.main;
    const int channels = main.channels();
    // Both sources would feed the same two side-chain inputs, so a four-channel file excludes the
    // option.
    if(channels == 4 && !options.sidechain.empty())
    {
      throw RenderError("\"" + options.input + "\" already carries a side-chain in channels 3 and 4; drop --sidechain");
    }
    if(channels != 1 && channels != 2 && channels != 4)
    {
      throw RenderError("\"" + options.input + "\" has " + std::to_string(channels) +
                        " channels; the plug-in takes 1 or 2 (or 4: main and side-chain)");
    }
    if(options.sidechain.empty())
    {
      return inputs;
    }

    inputs.sidechain = std::make_unique<AudioReader>(options.sidechain);
    const AudioReader& sidechain = *inputs.sidechain;
    if(sidechain.channels() != 1 && sidechain.channels() != 2)
    {
      throw RenderError("\"" + options.sidechain + "\" has " + std::to_string(sidechain.channels()) +
                        " channels; a side-chain has 1 or 2");
    }
    // The render pairs the frames of both files one to one without resampling, so unequal rates
    // would let them drift apart.
    if(sidechain.sample_rate() != main.sample_rate())
    {
      throw RenderError("the side-chain is at " + std::to_string(sidechain.sample_rate()) + " Hz but the input at " +
                        std::to_string(main.sample_rate()) + " Hz; resample one of them");
    }
    return inputs;
  }

  bool switch_on(const Plugin& plugin, const std::string& name)
  {
    // A switch sits at 0 or 1 in normalized form; the midpoint separates the two.
    return plugin.normalized(find_parameter(plugin, name).id) >= 0.5;
  }

  /// Warns that the settings change nothing ("Dry/Wet" 0, both sections off), saying which
  /// setting changes that; returns whether it did.
  bool warn_if_no_effect(const Plugin& plugin, const std::string& what)
  {
    // Asks the plug-in for its current values, so the changes must have been processed before this
    // is called.
    const bool dry = plugin.normalized(find_parameter(plugin, "Dry/Wet").id) <= 0.0;
    const bool sections_off = !switch_on(plugin, "Enable Channel 1") && !switch_on(plugin, "Enable Channel 2");
    if(!dry && !sections_off)
    {
      return false;
    }
    const std::string why = dry && sections_off ? "\"Dry/Wet\" is 0 and both sections are off"
                            : dry               ? "\"Dry/Wet\" is 0"
                                                : "both sections are off";
    // Each part begins with a blank so that the two can be joined; substr(1) below drops the first
    // one. One of the causes holds at this point, so the text is not empty.
    const std::string fix = std::string(dry ? " --set Dry/Wet=1" : "") +
                            (sections_off ? " --set \"Enable Channel 1=on\" --set \"Enable Channel 2=on\"" : "");
    warn(what + ": " + why + " (" + fix.substr(1) + " changes it)");
    return true;
  }

  /// What the final settings make of the run, said once it is done: an output that is its input, a
  /// side-chain switch without a side-chain, a side-chain nobody listens to, one of another length.
  void warn_about_settings(const Plugin& plugin, const Options& options, const Inputs& inputs)
  {
    // With the output equal to the input, remarks about the side-chain would not matter, so this
    // warning stands alone.
    if(warn_if_no_effect(plugin, "the output is the input"))
    {
      return;
    }
    const bool listening = switch_on(plugin, "Sidechain");
    if(listening && !inputs.has_sidechain())
    {
      warn("\"Sidechain\" is on but there is no side-chain (give --sidechain SC); detecting on the input itself");
    }
    if(!listening && inputs.has_sidechain())
    {
      warn(std::string(inputs.sidechain ? "--sidechain \"" + options.sidechain + "\"" : "channels 3 and 4 of the input") +
           " went unheard: \"Sidechain\" is off");
      // The length of a side-chain that was not listened to is not worth a second warning.
      return;
    }
    if(inputs.sidechain)
    {
      const AudioReader& main = *inputs.main;
      const AudioReader& sidechain = *inputs.sidechain;
      // Frame counts can be compared directly because open_inputs has refused unequal sample
      // rates.
      if(sidechain.frames() < main.frames())
      {
        warn("the side-chain (" + seconds_text(sidechain.seconds()) + ") is shorter than the input (" +
             seconds_text(main.seconds()) + "); padding it with silence");
      }
      else if(sidechain.frames() > main.frames())
      {
        warn("the side-chain (" + seconds_text(sidechain.seconds()) + ") is longer than the input (" +
             seconds_text(main.seconds()) + "); cutting it");
      }
    }
  }

  /// The plug-in takes any bytes as a state; only a saved one (a double per parameter and the bypass
  /// word) is let through.
  void check_state(const std::vector<unsigned char>& bytes, const Plugin& plugin, const std::string& path)
  {
    // With 24 parameters this is 8 × 24 + 4 = 196 bytes.
    const size_t expected = 8 * plugin.parameters().size() + 4;
    if(bytes.size() != expected)
    {
      throw RenderError("\"" + path + "\" is not a saved Dravelin state (" + std::to_string(bytes.size()) +
                        " bytes, a state has " + std::to_string(expected) + ")");
    }
    // The bound leaves out the four bytes of the bypass word: of 196 bytes, the last value read
    // starts at 184, and 192 + 4 < 196 fails.
    for(size_t offset = 0; offset + 4 < bytes.size(); offset += 8)
    {
      uint64_t bits = 0;
      for(size_t b = 0; b < 8; ++b)
      {
        // Puts the value together from its lowest byte up, so the result does not depend on the
        // byte order of the machine.
        bits |= static_cast<uint64_t>(bytes[offset + b]) << (8 * b);
      }
      double value = 0.0;
      // Copying the bits is the defined way to view them as a double; a pointer cast would break
      // the aliasing rules.
      std::memcpy(&value, &bits, sizeof(value));
      // Infinities are refused as well as NaN.
      if(!std::isfinite(value))
      {
        throw RenderError("\"" + path + "\" is not a saved Dravelin state (value " + std::to_string(offset / 8) +
                          " is not a number)");
      }
    }
  }

  /// Columns separated by two spaces or more (no field holds two in a row): ID, name, range, the
  /// default the host registered, the current value (after --state, --preset and --set), unit.
  void list_parameters(const Plugin& plugin)
  {
    // The headings are an ordinary row, so they count towards the column widths.
    std::vector<std::array<std::string, 6>> rows = {{"ID", "Name", "Range", "Default", "Current", "Unit"}};
    for(const ParameterInfo& parameter : plugin.parameters())
    {
      // A slash between the two end texts marks a switch or list, two dots a continuous range. The
      // default is kept in plain units and has to be normalized before the plug-in can put it into
      // text.
      rows.push_back({std::to_string(parameter.id), parameter.name,
                      plugin.text(parameter.id, 0.0) + (parameter.step_count > 0 ? " / " : " .. ") +
                          plugin.text(parameter.id, 1.0),
                      plugin.text(parameter.id, plugin.to_normalized(parameter.id, parameter.default_value)),
                      plugin.text(parameter.id, plugin.normalized(parameter.id)), parameter.units});
    }
    std::array<size_t, 6> widths{};
    for(const auto& row : rows)
    {
      for(size_t c = 0; c < row.size(); ++c)
      {
        widths[c] = std::max(widths[c], row[c].size());
      }
    }
    for(const auto& row : rows)
    {
      std::string line;
      for(size_t c = 0; c < row.size(); ++c)
      {
        // Pads to the column's width plus two: a 5-character name in a column of 9 gets 6 blanks.
        // The last column is left unpadded, so lines do not end in blanks.
        line += c + 1 < row.size() ? row[c] + std::string(widths[c] - row[c].size() + 2, ' ') : row[c];
      }
      std::printf("%s\n", line.c_str());
    }
  }

  void list_presets(const Plugin& plugin)
  {
    const std::vector<std::string> names = plugin.preset_names();
    for(size_t i = 0; i < names.size(); ++i)
    {
      // The numbers count from 0 and are the ones find_preset accepts.
      std::printf("%zu  %s\n", i, names[i].c_str());
    }
  }

  /// Preset first, then the automatic side-chain switch, then the user's settings in order.
  std::vector<ParameterChange> resolve_changes(const Plugin& plugin, const Options& options, bool have_sidechain)
  {
    // The order carries meaning: the changes are queued as listed, so that later ones build on the
    // preset rather than the other way round.
    std::vector<ParameterChange> changes;
    if(options.preset)
    {
      const int index = find_preset(plugin, *options.preset);
      changes.push_back(ParameterChange{plugin.preset_parameter(),
                                        preset_selection(index, static_cast<int>(plugin.preset_names().size()))});
    }
    // Collected apart from `changes`, because the automatic switch goes in front of them but
    // depends on what they contain.
    std::vector<ParameterChange> settings;
    bool sets_sidechain = false;
    const ParameterInfo& sidechain_switch = find_parameter(plugin, "Sidechain");
    for(const std::string& setting : options.settings)
    {
      settings.push_back(parse_setting(plugin, setting));
      // Compares IDs, so the switch is recognized whether the user wrote its name or its number.
      sets_sidechain = sets_sidechain || settings.back().id == sidechain_switch.id;
    }
    // Supplying a side-chain turns listening on, whatever the preset says, but an explicit setting
    // such as "Sidechain=off" is left to decide.
    if(have_sidechain && !sets_sidechain)
    {
      changes.push_back(ParameterChange{sidechain_switch.id, plugin.to_normalized(sidechain_switch.id, 1.0)});
    }
    changes.insert(changes.end(), settings.begin(), settings.end());
    return changes;
  }

  /// Buffers of one block: interleaved file frames and the plug-in's planar channels.
  struct Block
  {
    // `frames` is the largest block that will be processed; the buffers are not resized later.
    // Without a side-chain file its channel count is 0 and its buffer stays empty.
    Block(int64_t frames, int file_channels, int sidechain_channels, int output_channels)
      : main(static_cast<size_t>(frames * file_channels)),
        sidechain(static_cast<size_t>(frames * sidechain_channels)),
        interleaved_out(static_cast<size_t>(frames * output_channels))
    {
      for(auto& channel : in)
        channel.assign(static_cast<size_t>(frames), 0.0);
      for(auto& channel : out)
        channel.assign(static_cast<size_t>(frames), 0.0);
      for(auto& pair : shown)
        for(auto& channel : pair)
          channel.assign(static_cast<size_t>(frames), 0.0);
    }
    std::vector<double> main, sidechain, interleaved_out;
    // Channels 0 and 1 are the main pair, 2 and 3 the side-chain; all four are allocated even when
    // only two are used.
    std::array<std::vector<double>, 4> in;
    std::array<std::vector<double>, 2> out;
    std::array<std::array<std::vector<double>, 2>, 3> shown; // input, side-chain and output as the envelope picture shows them
  };

  // `planar` points to the first of `planar_count` vectors, each with room for `count` samples, so
  // a caller can aim at a pair inside a larger array.
  void deinterleave(const std::vector<double>& interleaved, int channels, int64_t count, std::vector<double>* planar,
                    int planar_count)
  {
    for(int c = 0; c < planar_count; ++c)
    {
      // Mono feeds both channels of the pair.
      const int from = std::min(c, channels - 1);
      for(int64_t i = 0; i < count; ++i)
      {
        // In a stereo file, frame 3 of the right channel is at 3 × 2 + 1 = 7. In a mono file
        // `from` is 0 for both channels.
        planar[c][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels + from)];
      }
    }
  }

  /// Channels `left` and `right` as the envelope picture shows them: as they are, or turned into
  /// middle and side as the plug-in's matrix does.
  void show_pair(const std::vector<double>& left, const std::vector<double>& right, int64_t count, bool middle_side,
                 std::array<std::vector<double>, 2>& scratch, const double* pair[2])
  {
    // Hands out pointers, not copies: they show this block's samples only until the buffers are
    // filled again.
    pair[0] = left.data();
    pair[1] = right.data();
    if(!middle_side)
    {
      return;
    }
    // The factor √½ keeps the power of the pair: 0.5 on both channels gives about 0.707 on the
    // middle and 0 on the side.
    const double half = std::sqrt(0.5);
    for(int64_t i = 0; i < count; ++i)
    {
      const auto n = static_cast<size_t>(i);
      scratch[0][n] = (left[n] + right[n]) * half;
      scratch[1][n] = (left[n] - right[n]) * half;
    }
    pair[0] = scratch[0].data();
    pair[1] = scratch[1].data();
  }

  /// Streams the input through the plug-in into `writer`, the changes arriving with the first block;
  /// returns how many samples clipped at full scale.
  int64_t render(Plugin& plugin, const Options& options, Inputs& inputs, const std::vector<ParameterChange>& changes,
                 AudioWriter& writer, int output_channels, bool clips, RunEnvelopes* envelopes)
  {
    AudioReader& main = *inputs.main;
    const int file_channels = main.channels();
    // Remains 0 for a four-channel main file, whose side-chain comes out of the main buffer.
    const int sidechain_channels = inputs.sidechain ? inputs.sidechain->channels() : 0;
    const bool sidechain = inputs.has_sidechain();
    // Fixes the number of inputs and the largest block for the process calls below, none of which
    // may pass more than options.block frames.
    plugin.start(main.sample_rate(), options.block, options.precision, sidechain);
    const uint32_t middle_side_id = find_parameter(plugin, "Middle/Side processing").id;

    Block block(options.block, file_channels, sidechain_channels, output_channels);
    // Without a side-chain the plug-in is started with two inputs, and the last two pointers stay
    // null.
    const double* in[4] = {block.in[0].data(), block.in[1].data(), sidechain ? block.in[2].data() : nullptr,
                           sidechain ? block.in[3].data() : nullptr};
    double* out[2] = {block.out[0].data(), block.out[1].data()};

    int64_t clipped = 0;
    Progress progress(main.frames(), main.seconds() > progress_min_seconds);
    for(int64_t done = 0;;)
    {
      const int64_t count = main.read(block.main.data(), options.block);
      // Ends the loop once the input is used up. On the first pass a count of 0 goes on instead,
      // so that even an empty file gets one process call, which delivers the changes.
      if(count == 0 && done > 0)
      {
        break;
      }
      deinterleave(block.main, file_channels, count, block.in.data(), 2);
      if(inputs.four_channels())
      {
        // Channels 3 and 4 of frame i are at 4i + 2 and 4i + 3 and go to inputs 2 and 3.
        for(int c = 2; c < 4; ++c)
          for(int64_t i = 0; i < count; ++i)
            block.in[c][static_cast<size_t>(i)] = block.main[static_cast<size_t>(i * 4 + c)];
      }
      else if(inputs.sidechain)
      {
        // A shorter side-chain goes on as silence, a longer one is cut at the input's end.
        const int64_t got = inputs.sidechain->read(block.sidechain.data(), count);
        // `got` counts frames, hence the factor. Without the fill, samples of the previous block
        // would be heard again after the side-chain's end.
        std::fill(block.sidechain.begin() + got * sidechain_channels, block.sidechain.end(), 0.0);
        deinterleave(block.sidechain, sidechain_channels, count, block.in.data() + 2, 2);
      }

      // The changes go out once; sending them again with later blocks would be redundant, so those
      // get an empty list.
      plugin.process(in, out, count, done == 0 ? changes : std::vector<ParameterChange>{});

      for(int64_t i = 0; i < count; ++i)
      {
        const auto n = static_cast<size_t>(i);
        if(output_channels == 1)
        {
          // The mono input went to both channels, so the mean, not the sum, keeps the level: 0.8
          // on both gives 0.8.
          block.interleaved_out[n] = 0.5 * (block.out[0][n] + block.out[1][n]);
        }
        else
        {
          block.interleaved_out[2 * n] = block.out[0][n];
          block.interleaved_out[2 * n + 1] = block.out[1][n];
        }
      }
      if(clips)
      {
        for(int64_t i = 0; i < count * output_channels; ++i)
        {
          // Counts samples per channel, not frames. Exactly 1.0 or -1.0 is not counted, and the
          // sample itself is left as it is.
          const double sample = block.interleaved_out[static_cast<size_t>(i)];
          clipped += (sample > 1.0 || sample < -1.0) ? 1 : 0;
        }
      }
      writer.write(block.interleaved_out.data(), count);

      if(envelopes != nullptr && output_channels == 1)
      {
        // A mono file: its own channel in and out.
        const double* in_mono[1] = {block.in[0].data()};
        const double* sc_mono[1] = {block.in[2].data()};
        const double* out_mono[1] = {block.interleaved_out.data()};
        // The envelopes get a null pointer when there is no side-chain; the buffer behind
        // `sc_mono` exists but holds only zeros then.
        envelopes->add(in_mono, sidechain ? sc_mono : nullptr, out_mono, count);
      }
      else if(envelopes != nullptr)
      {
        // Asked after the process call, because the first one may have changed the switch.
        const bool middle_side = plugin.normalized(middle_side_id) >= 0.5;
        envelopes->middle_side = middle_side;
        const double* shown[3][2];
        show_pair(block.in[0], block.in[1], count, middle_side, block.shown[0], shown[0]);
        show_pair(block.in[2], block.in[3], count, middle_side, block.shown[1], shown[1]);
        show_pair(block.out[0], block.out[1], count, middle_side, block.shown[2], shown[2]);
        envelopes->add(shown[0], sidechain ? shown[1] : nullptr, shown[2], count);
      }
      done += count;
      progress.update(done);
      // Only an empty input gets here with a count of 0; its single pass is over.
      if(count == 0)
      {
        break;
      }
    }
    plugin.stop();
    if(envelopes != nullptr)
    {
      // Comes after the last block has been added.
      envelopes->finish();
    }
    return clipped;
  }

  /// The frames --plot-range names (all of them without it); throws RenderError when it starts
  /// beyond the input's end.
  std::pair<int64_t, int64_t> plot_span(const Options& options, const AudioReader& main)
  {
    // The pair is the first frame and the one after the last.
    if(!options.plot_range)
    {
      return {0, main.frames()};
    }
    const auto [start, stop] = *options.plot_range;
    // Rounds to the nearest frame: 1.5 s at 48000 Hz is frame 72000.
    const auto first = static_cast<int64_t>(std::llround(start * main.sample_rate()));
    // A start exactly at the end is refused too, as no frame would be left to draw.
    if(first >= main.frames())
    {
      throw RenderError("--plot-range starts at " + seconds_text(start) + " but \"" + options.input + "\" lasts " +
                        seconds_text(main.seconds()));
    }
    // An infinite stop stands for the end of the input and is sorted out first, since llround has
    // no defined result for it. A stop beyond the end is cut back below.
    const int64_t end = std::isfinite(stop) ? static_cast<int64_t>(std::llround(stop * main.sample_rate())) : main.frames();
    return {first, std::min(end, main.frames())};
  }

  /// Without an input, a short silent block delivers the changes.
  void apply_without_audio(Plugin& plugin, const std::vector<ParameterChange>& changes)
  {
    plugin.start(rate_without_input, settings_block, 64, false);
    std::vector<double> silence(settings_block, 0.0);
    std::vector<double> left(settings_block), right(settings_block);
    // Both inputs may share one buffer, as they are only read. The outputs are needed for the
    // call, but what they receive is dropped.
    const double* in[2] = {silence.data(), silence.data()};
    double* out[2] = {left.data(), right.data()};
    plugin.process(in, out, settings_block, changes);
    plugin.stop();
  }

  // Built from the options, not from the plug-in's values: preset, state file, then the settings
  // in the order given, with each value as the user typed it.
  std::string describe_settings(const Options& options, const Plugin& plugin)
  {
    std::string text;
    if(options.preset)
    {
      const int index = find_preset(plugin, *options.preset);
      text = "\"" + plugin.preset_names()[static_cast<size_t>(index)] + "\"";
    }
    // The separator goes in only if a preset was named before.
    if(!options.state_in.empty())
    {
      text += (text.empty() ? "state " : ", state ") + file_name(options.state_in);
    }
    for(const std::string& setting : options.settings)
    {
      // Named as the host names them, whether given by name or ID.
      const size_t equals = setting.find('=');
      const ParameterInfo& parameter = find_parameter(plugin, trim(setting.substr(0, equals)));
      text += (text.empty() ? "" : ", ") + parameter.name + "=" + trim(setting.substr(equals + 1));
    }
    return text.empty() ? "default settings" : text;
  }

  std::string value_text(const Plugin& plugin, const std::string& name)
  {
    const ParameterInfo& parameter = find_parameter(plugin, name);
    // The current value, so call this after the changes have been processed.
    return plugin.text(parameter.id, plugin.normalized(parameter.id));
  }

  /// Each section's values as the curve's legend lists them (so a curve from --state says what it shows).
  std::array<SectionSettings, 2> section_settings(const Plugin& plugin)
  {
    std::array<SectionSettings, 2> sections;
    for(int s = 0; s < 2; ++s)
    {
      // Section 0 gives " ch1", which completes names such as "Threshold ch1"; these must match
      // the host's names or the lookup throws.
      const std::string ch = " ch" + std::to_string(s + 1);
      SectionSettings& section = sections[static_cast<size_t>(s)];
      section.enabled = switch_on(plugin, "Enable Channel " + std::to_string(s + 1));
      // Only the second section can follow the other, so the link is not asked for the first.
      section.follows_first = s == 1 && switch_on(plugin, "Link channels");
      // The threshold is kept as a number, while the other values are only shown and stay text.
      section.threshold_db = plugin.plain(find_parameter(plugin, "Threshold" + ch).id);
      section.values = "ratio " + value_text(plugin, "Ratio" + ch) + ", softness " + value_text(plugin, "Softness" + ch) +
                       "\ncolor " + value_text(plugin, "Color" + ch) + ", quality " + value_text(plugin, "Quality" + ch) +
                       "\nmakeup " + value_text(plugin, "Makeup Gain" + ch) + " dB";
    }
    return sections;
  }

  /// The switches and the mix, for the curve's subtitle.
  std::string topology_text(const Plugin& plugin)
  {
    // The first part is made a std::string so that the plus signs join texts; two character
    // pointers cannot be added. Switches that are off are not mentioned, except that left/right
    // stands for middle/side being off.
    return std::string(switch_on(plugin, "Middle/Side processing") ? "middle/side" : "left/right") +
           (switch_on(plugin, "Link channels") ? ", linked" : "") +
           (switch_on(plugin, "Sidechain") ? ", side-chain on" : "") + ", Dry/Wet " + value_text(plugin, "Dry/Wet");
  }

  // Works from cheap checks to costly work: paths, inputs and settings are examined before the
  // first output is created, and the outputs get their names at the very end. Failures leave as
  // exceptions, which main turns into exit codes.
  int run(const Options& options)
  {
    if(options.help)
    {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    if(options.version)
    {
      std::printf("dravelin-render %s\n", DRAVELIN_VERSION);
      return 0;
    }
    // Has to come before the outputs are set up, so that a clash of names is found while the files
    // are untouched.
    check_paths(options);

    Inputs inputs;
    if(options.renders())
    {
      inputs = open_inputs(options);
    }
    std::vector<unsigned char> state_in;
    // Read before the module is loaded, so an unreadable file fails early. Its content is checked
    // later, when the number of parameters is known.
    if(!options.state_in.empty())
    {
      state_in = read_bytes(options.state_in);
    }

    Plugin plugin(options.module.empty() ? default_bundle() : options.module);
    // The preset names do not depend on the settings, so this needs no process call. Together with
    // the parameter list, they are printed after it instead.
    if(options.list_presets && !options.list_params)
    {
      list_presets(plugin);
      return 0;
    }

    // `inputs.main` is tested first because has_sidechain() dereferences it. Mistyped settings and
    // presets throw here, before anything is written.
    const std::vector<ParameterChange> changes = resolve_changes(plugin, options, inputs.main && inputs.has_sidechain());
    if(!options.state_in.empty())
    {
      check_state(state_in, plugin, options.state_in);
      // The state goes in now and the changes follow with the first block, so a preset and
      // settings are applied on top of it.
      plugin.load_state(state_in);
    }
    if(options.list_params)
    {
      // Lets the plug-in take the changes, so that the Current column shows them.
      apply_without_audio(plugin, changes);
      list_parameters(plugin);
      if(options.list_presets)
        list_presets(plugin);
      return 0;
    }

    // The outputs' temporary files first, so an unwritable target fails before the work; they take
    // their targets' names only once everything has been computed and written.
    auto pending = [](const std::string& path) {
      // An option that was not given becomes a null pointer, which the steps below test to skip
      // that output.
      return path.empty() ? nullptr : std::make_unique<PendingFile>(path);
    };
    const auto audio_file = pending(options.output);
    const auto state_file = pending(options.state_out);
    const auto plot_file = pending(options.plot);
    const auto curve_file = pending(options.curve);
    const auto editor_file = pending(options.editor);

    std::unique_ptr<RunEnvelopes> envelopes;
    int64_t clipped = 0;
    if(options.renders())
    {
      const AudioReader& main = *inputs.main;
      // A mono file stays mono; a four-channel file gives two channels, as the side-chain is not
      // written out.
      const int output_channels = main.channels() == 1 ? 1 : 2;
      // An explicit type takes precedence over the extension of the output's name.
      const OutputType type = *find_output_type(options.type.empty() ? extension(options.output) : options.type);
      int format = output_format(type.major, main.format(), output_channels, main.sample_rate());
      if(!options.encoding.empty())
      {
        // A libsndfile format is the container's major type combined with the sample encoding's
        // subtype; the user's encoding replaces the one derived from the input.
        format = type.major | find_encoding(options.encoding)->subtype;
        if(!format_fits(format, output_channels, main.sample_rate()))
        {
          // Reported as a usage error, so the program ends with code 2 rather than 1.
          throw UsageError(std::string(type.description) + " files do not store " + options.encoding + " samples");
        }
      }
      if(main.frames() == 0 && type.major == SF_FORMAT_AIFF && is_float_format(format))
      {
        // libsndfile reads an empty float AIFF back as 4 frames; an empty file's encoding carries nothing.
        format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
      }
      // Writes through the descriptor of the pending file; the target's name is taken only by the
      // commit further down.
      AudioWriter writer(audio_file->take_descriptor(), options.output, format, output_channels, main.sample_rate());
      if(plot_file)
      {
        // May throw for a range beyond the input, which is why it stands before the render.
        const auto [first, end] = plot_span(options, main);
        envelopes = std::make_unique<RunEnvelopes>(main.sample_rate(), output_channels, inputs.has_sidechain(), first, end);
      }
      // Clipping is counted for integer encodings only, since float samples can hold values beyond
      // full scale.
      clipped = render(plugin, options, inputs, changes, writer, output_channels, !is_float_format(format),
                       envelopes.get());
      writer.close();
    }
    else
    {
      apply_without_audio(plugin, changes);
    }

    const std::string settings = describe_settings(options, plugin);
    // Saved after the process calls, so the state includes the preset and the settings, and before
    // the curve starts the plug-in again.
    if(state_file)
    {
      state_file->write_all(plugin.save_state());
    }
    if(plot_file)
    {
      const std::string title = "Dravelin: " + file_name(options.input) + " \u2192 " + file_name(options.output);
      std::string subtitle = settings;
      if(!options.sidechain.empty())
      {
        subtitle += "; side-chain " + file_name(options.sidechain);
      }
      // Relies on the envelopes gathered in the rendering branch above.
      plot_file->write_all(draw_png(render_chart(*envelopes, title, subtitle)));
    }
    if(curve_file)
    {
      const int rate = options.renders() ? inputs.main->sample_rate() : rate_without_input;
      // Taken from the plug-in as it now stands. The measurement sends no changes of its own, so
      // it runs with the same settings that the legend names.
      const std::array<SectionSettings, 2> sections = section_settings(plugin);
      const std::string subtitle = settings + "; " + topology_text(plugin);
      const TransferCurve curve = measure_transfer_curve(plugin, rate);
      curve_file->write_all(draw_png(curve_chart(curve, sections.data(), subtitle)));
    }
    if(editor_file)
    {
      // Drawn after the changes have been processed, so the controls show the final values.
      const Plugin::Picture picture = plugin.editor_picture();
      editor_file->write_all(encode_png(picture.width, picture.height, picture.pixels));
    }
    if(plot_file || curve_file)
    {
      release_drawing_caches();
    }
    {
      // All outputs take their names together, or none if a signal came first.
      std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
      outputs_committed();
      // Holds null for each output that was not asked for.
      for(PendingFile* file : {audio_file.get(), state_file.get(), plot_file.get(), curve_file.get(), editor_file.get()})
      {
        if(file != nullptr)
        {
          file->commit();
        }
      }
    }

    if(options.renders())
    {
      // The second reader is null without --sidechain. Both headers are checked only after the
      // commit, so these warnings do not hold back the outputs.
      for(const auto& [reader, name] : {std::pair{inputs.main.get(), &options.input}, {inputs.sidechain.get(), &options.sidechain}})
      {
        if(reader != nullptr && reader->ends_early())
        {
          warn("\"" + *name + "\" ends early: its header says " +
               seconds_text(static_cast<double>(reader->declared_frames()) / reader->sample_rate()) + ", " +
               seconds_text(reader->seconds()) + " of audio are there");
        }
      }
      warn_about_settings(plugin, options, inputs);
    }
    else if(curve_file)
    {
      // Without audio, the remarks about inputs do not apply, but a curve can still turn out as a
      // plain straight line.
      warn_if_no_effect(plugin, "the curve is the unchanged level");
    }
    // Stays 0 for float encodings and for runs without audio.
    if(clipped > 0)
    {
      warn(std::to_string(clipped) + " samples went beyond full scale and were clipped in \"" + options.output + "\"");
    }
    return 0;
  }
}

// Exit codes: 0 for success, 2 for a usage error, 1 for any other exception. Catching here also
// makes sure that the stack is unwound, so the destructors of the run's objects get their turn.
int main(int argc, char** argv)
{
  // Set up before the options are parsed, and so before the first temporary file can exist.
  remove_temporaries_on_signal();
  try
  {
    return run(parse_options(argc, argv));
  }
  catch(const UsageError& error)
  {
    // This handler stands before the general one because the first that matches is taken.
    say("error", error.what());
    return 2;
  }
  catch(const std::exception& error)
  {
    say("error", error.what());
    return 1;
  }
}
