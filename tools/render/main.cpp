// dravelin-render: renders audio files through the Dravelin VST 3 module, offline.

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/Options.h"
#include "tools/render/OutputFile.h"
#include "tools/render/Pictures.h"
#include "tools/render/Plugin.h"
#include "tools/render/Settings.h"
#include "tools/render/TransferCurve.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

using namespace DravelinRender;

namespace
{
  // Files shorter than this render too fast to need a progress bar.
  constexpr double progress_min_seconds = 5.0;
  // Without an input, the settings arrive with one short silent block at this rate.
  constexpr int64_t settings_block = 64;
  constexpr int rate_without_input = 48000;

  void note(const std::string& text)
  {
    std::fprintf(stderr, "dravelin-render: %s\n", text.c_str());
  }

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
    Progress(int64_t total, bool wanted)
      : total(total), enabled(wanted && isatty(STDERR_FILENO) != 0)
    {
    }
    ~Progress()
    {
      if(enabled && drawn >= 0)
      {
        std::fprintf(stderr, "\r%*s\r", 60, "");
      }
    }
    void update(int64_t done)
    {
      if(!enabled || total <= 0)
      {
        return;
      }
      const int percent = static_cast<int>(done * 100 / total);
      if(percent == drawn)
      {
        return;
      }
      drawn = percent;
      constexpr int width = 40;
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

  std::vector<unsigned char> read_bytes(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    if(!file)
    {
      throw RenderError("cannot read \"" + path + "\": " + std::strerror(errno));
    }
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
    const std::vector<std::string> outputs = {options.output, options.plot, options.curve, options.state_out};
    for(size_t o = 0; o < outputs.size(); ++o)
    {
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
      for(size_t other = o + 1; other < outputs.size(); ++other)
      {
        if(!outputs[other].empty() && same_file(outputs[o], outputs[other]))
        {
          throw RenderError("\"" + outputs[o] + "\" is named as two outputs");
        }
      }
    }
  }

  /// Main channels (mono duplicated) and, for a four-channel file, its side-chain pair.
  struct Inputs
  {
    Audio main;
    std::unique_ptr<Audio> sidechain;
  };

  Inputs read_inputs(const Options& options)
  {
    Inputs inputs;
    inputs.main = read_audio(options.input);
    Audio& main = inputs.main;
    const size_t channels = main.channels.size();
    if(channels == 1)
    {
      main.channels.push_back(main.channels.front());
    }
    else if(channels == 4)
    {
      if(!options.sidechain.empty())
      {
        throw RenderError("\"" + options.input + "\" already carries a side-chain in channels 3 and 4; drop --sidechain");
      }
      inputs.sidechain = std::make_unique<Audio>(main);
      inputs.sidechain->channels.erase(inputs.sidechain->channels.begin(), inputs.sidechain->channels.begin() + 2);
      main.channels.resize(2);
    }
    else if(channels != 2)
    {
      throw RenderError("\"" + options.input + "\" has " + std::to_string(channels) +
                        " channels; the plug-in takes 1 or 2 (or 4: main and side-chain)");
    }

    if(!options.sidechain.empty())
    {
      inputs.sidechain = std::make_unique<Audio>(read_audio(options.sidechain));
      Audio& sidechain = *inputs.sidechain;
      if(sidechain.channels.size() == 1)
      {
        sidechain.channels.push_back(sidechain.channels.front());
      }
      else if(sidechain.channels.size() != 2)
      {
        throw RenderError("\"" + options.sidechain + "\" has " + std::to_string(sidechain.channels.size()) +
                          " channels; a side-chain has 1 or 2");
      }
      if(sidechain.sample_rate != main.sample_rate)
      {
        throw RenderError("the side-chain is at " + std::to_string(sidechain.sample_rate) + " Hz but the input at " +
                          std::to_string(main.sample_rate) + " Hz; resample one of them");
      }
      const double sidechain_seconds = sidechain.seconds();
      if(sidechain.frames() < main.frames())
      {
        note("the side-chain (" + seconds_text(sidechain_seconds) + ") is shorter than the input (" +
             seconds_text(main.seconds()) + "); padding it with silence");
      }
      else if(sidechain.frames() > main.frames())
      {
        note("the side-chain (" + seconds_text(sidechain_seconds) + ") is longer than the input (" +
             seconds_text(main.seconds()) + "); cutting it");
      }
      for(std::vector<double>& channel : sidechain.channels)
      {
        channel.resize(static_cast<size_t>(main.frames()), 0.0);
      }
    }
    return inputs;
  }

  /// The plug-in takes any bytes as a state; only a saved one (a double per parameter and the bypass
  /// word) is let through.
  void check_state(const std::vector<unsigned char>& bytes, const Plugin& plugin, const std::string& path)
  {
    const size_t expected = 8 * plugin.parameters().size() + 4;
    if(bytes.size() != expected)
    {
      throw RenderError("\"" + path + "\" is not a saved Dravelin state (" + std::to_string(bytes.size()) +
                        " bytes, a state has " + std::to_string(expected) + ")");
    }
    for(size_t offset = 0; offset + 4 < bytes.size(); offset += 8)
    {
      uint64_t bits = 0;
      for(size_t b = 0; b < 8; ++b)
      {
        bits |= static_cast<uint64_t>(bytes[offset + b]) << (8 * b);
      }
      double value = 0.0;
      std::memcpy(&value, &bits, sizeof(value));
      if(!std::isfinite(value))
      {
        throw RenderError("\"" + path + "\" is not a saved Dravelin state (value " + std::to_string(offset / 8) +
                          " is not a number)");
      }
    }
  }

  /// "Default" is what the host registered; "Initial" is the value of a new instance (factory preset 0).
  void list_parameters(const Plugin& plugin)
  {
    std::printf("%-4s %-24s %-16s %-9s %-9s %s\n", "ID", "Name", "Range", "Default", "Initial", "Unit");
    for(const ParameterInfo& parameter : plugin.parameters())
    {
      const std::string range =
          plugin.text(parameter.id, 0.0) + (parameter.step_count > 0 ? " / " : " .. ") + plugin.text(parameter.id, 1.0);
      std::printf("%-4u %-24s %-16s %-9s %-9s %s\n", parameter.id, parameter.name.c_str(), range.c_str(),
                  plugin.text(parameter.id, plugin.to_normalized(parameter.id, parameter.default_value)).c_str(),
                  plugin.text(parameter.id, plugin.normalized(parameter.id)).c_str(), parameter.units.c_str());
    }
  }

  void list_presets(const Plugin& plugin)
  {
    const std::vector<std::string> names = plugin.preset_names();
    for(size_t i = 0; i < names.size(); ++i)
    {
      std::printf("%zu  %s\n", i, names[i].c_str());
    }
  }

  /// Preset first, then the automatic side-chain switch, then the user's settings in order.
  std::vector<ParameterChange> resolve_changes(const Plugin& plugin, const Options& options, bool have_sidechain)
  {
    std::vector<ParameterChange> changes;
    if(options.preset)
    {
      const int index = find_preset(plugin, *options.preset);
      changes.push_back(ParameterChange{plugin.preset_parameter(),
                                        preset_selection(index, static_cast<int>(plugin.preset_names().size()))});
    }
    std::vector<ParameterChange> settings;
    bool sets_sidechain = false;
    const ParameterInfo& sidechain_switch = find_parameter(plugin, "Sidechain");
    for(const std::string& setting : options.settings)
    {
      settings.push_back(parse_setting(plugin, setting));
      sets_sidechain = sets_sidechain || settings.back().id == sidechain_switch.id;
    }
    if(have_sidechain && !sets_sidechain)
    {
      changes.push_back(ParameterChange{sidechain_switch.id, plugin.to_normalized(sidechain_switch.id, 1.0)});
    }
    changes.insert(changes.end(), settings.begin(), settings.end());
    return changes;
  }

  /// Runs the whole input through the plug-in, the changes arriving with the first block.
  Audio render(Plugin& plugin, const Options& options, const Inputs& inputs, const std::vector<ParameterChange>& changes)
  {
    const Audio& main = inputs.main;
    const bool sidechain = inputs.sidechain != nullptr;
    plugin.start(main.sample_rate, options.block, options.precision, sidechain);

    Audio output;
    output.sample_rate = main.sample_rate;
    output.format = main.format;
    output.channels.assign(2, std::vector<double>(static_cast<size_t>(main.frames())));

    const int64_t frames = main.frames();
    Progress progress(frames, main.seconds() > progress_min_seconds);
    for(int64_t start = 0; start < frames || start == 0; start += options.block)
    {
      const int64_t count = std::min(options.block, frames - start);
      const double* in[4] = {main.channels[0].data() + start, main.channels[1].data() + start, nullptr, nullptr};
      if(sidechain)
      {
        in[2] = inputs.sidechain->channels[0].data() + start;
        in[3] = inputs.sidechain->channels[1].data() + start;
      }
      double* out[2] = {output.channels[0].data() + start, output.channels[1].data() + start};
      plugin.process(in, out, count, start == 0 ? changes : std::vector<ParameterChange>{});
      progress.update(start + count);
      if(count <= 0)
      {
        break;
      }
    }
    plugin.stop();
    return output;
  }

  /// Without an input, a short silent block delivers the changes.
  void apply_without_audio(Plugin& plugin, const std::vector<ParameterChange>& changes)
  {
    plugin.start(rate_without_input, settings_block, 64, false);
    std::vector<double> silence(settings_block, 0.0);
    std::vector<double> left(settings_block), right(settings_block);
    const double* in[2] = {silence.data(), silence.data()};
    double* out[2] = {left.data(), right.data()};
    plugin.process(in, out, settings_block, changes);
    plugin.stop();
  }

  std::string describe_settings(const Options& options, const Plugin& plugin)
  {
    std::string text;
    if(options.preset)
    {
      const int index = find_preset(plugin, *options.preset);
      text = "\"" + plugin.preset_names()[static_cast<size_t>(index)] + "\"";
    }
    if(!options.state_in.empty())
    {
      text += (text.empty() ? "state " : ", state ") + file_name(options.state_in);
    }
    for(const std::string& setting : options.settings)
    {
      text += (text.empty() ? "" : ", ") + setting;
    }
    return text.empty() ? "default settings" : text;
  }

  int64_t count_clipped(const Audio& audio)
  {
    if(is_float_format(audio.format))
    {
      return 0; // float files keep every level
    }
    int64_t clipped = 0;
    for(const std::vector<double>& channel : audio.channels)
    {
      for(double sample : channel)
      {
        clipped += (sample > 1.0 || sample < -1.0) ? 1 : 0;
      }
    }
    return clipped;
  }

  int run(const Options& options)
  {
    if(options.help)
    {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    check_paths(options);

    Inputs inputs;
    if(options.renders())
    {
      inputs = read_inputs(options);
    }
    std::vector<unsigned char> state_in;
    if(!options.state_in.empty())
    {
      state_in = read_bytes(options.state_in);
    }

    Plugin plugin(options.module.empty() ? default_bundle() : options.module);
    if(options.list_params || options.list_presets)
    {
      if(options.list_params)
        list_parameters(plugin);
      if(options.list_presets)
        list_presets(plugin);
      return 0;
    }

    const std::vector<ParameterChange> changes = resolve_changes(plugin, options, inputs.sidechain != nullptr);
    if(!options.state_in.empty())
    {
      check_state(state_in, plugin, options.state_in);
      plugin.load_state(state_in);
    }

    // The outputs' temporary files first, so an unwritable target fails before the work; they take
    // their targets' names only once everything has been computed and written.
    auto pending = [](const std::string& path) {
      return path.empty() ? nullptr : std::make_unique<PendingFile>(path);
    };
    const auto audio_file = pending(options.output);
    const auto state_file = pending(options.state_out);
    const auto plot_file = pending(options.plot);
    const auto curve_file = pending(options.curve);

    Audio output;
    if(options.renders())
      output = render(plugin, options, inputs, changes);
    else
      apply_without_audio(plugin, changes);

    const std::string settings = describe_settings(options, plugin);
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
      plot_file->write_all(draw_png(render_chart(inputs.main, output, inputs.sidechain.get(), title, subtitle)));
    }
    if(curve_file)
    {
      const int rate = options.renders() ? inputs.main.sample_rate : rate_without_input;
      const double thresholds[2] = {plugin.plain(find_parameter(plugin, "Threshold ch1").id),
                                    plugin.plain(find_parameter(plugin, "Threshold ch2").id)};
      const TransferCurve curve = measure_transfer_curve(plugin, rate);
      curve_file->write_all(draw_png(curve_chart(curve, thresholds, settings)));
    }
    if(plot_file || curve_file)
    {
      release_drawing_caches();
    }
    if(audio_file)
    {
      write_audio(audio_file->take_descriptor(), options.output, output);
    }
    for(PendingFile* file : {audio_file.get(), state_file.get(), plot_file.get(), curve_file.get()})
    {
      if(file != nullptr)
      {
        file->commit();
      }
    }

    if(options.renders())
    {
      if(const int64_t clipped = count_clipped(output); clipped > 0)
      {
        note(std::to_string(clipped) + " samples went beyond full scale and were clipped in \"" + options.output + "\"");
      }
    }
    return 0;
  }
}

int main(int argc, char** argv)
{
  try
  {
    return run(parse_options(argc, argv));
  }
  catch(const UsageError& error)
  {
    note(std::string(error.what()));
    return 2;
  }
  catch(const std::exception& error)
  {
    note("error: " + std::string(error.what()));
    return 1;
  }
}
