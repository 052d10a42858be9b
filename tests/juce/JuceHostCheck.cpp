// dravelin-juce-check BUNDLE_PATH
//
// Loads the bundle through JUCE's VST 3 hosting, the code a JUCE-based host runs, and checks what
// such a host sees: the scanned class, the 4-in/2-out layout, the parameters with their texts, the
// programs, processing with and without the side-chain, bypass, a state round trip into a second
// instance, and the editor opened in a window on the desktop ($DISPLAY) and closed again. Exits non-zero
// with a message on the first failed check.

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "X11Probe.h"

namespace
{

  constexpr double sample_rate = 48000.0;
  constexpr int block_size = 512;
  constexpr uint32_t preset_param_id = 0x70727374;  // "prst"
  constexpr uint32_t bypass_param_id = 0x62706173;  // "bpas"
  constexpr uint32_t sidechain_param_id = 22;
  constexpr int plugin_param_count = 24;

  struct CheckFailed : std::runtime_error
  {
    using std::runtime_error::runtime_error;
  };

  void expect(bool ok, const juce::String& what)
  {
    if(!ok)
      throw CheckFailed(what.toStdString());
  }

  juce::String quoted(const juce::String& text)
  {
    return "\"" + text + "\"";
  }

  // What the host should see of each plug-in parameter right after instantiation, when the first
  // factory preset is loaded. The side-chain switch's name is the plug-in's own choice.
  struct ExpectedParam
  {
    const char* name;  // nullptr: not checked
    const char* label;
    bool two_state;
    const char* text;
  };

  constexpr ExpectedParam expected_params[plugin_param_count] = {
      {"Middle/Side processing", "", true, "off"},
      {"Link channels", "", true, "off"},
      {"Enable Channel 1", "", true, "on"},
      {"Enable Channel 2", "", true, "on"},
      {"RMS ch1", "ms", false, "10.0"},
      {"Attack ch1", "ms", false, "10.0"},
      {"Release ch1", "ms", false, "10.0"},
      {"Threshold ch1", "dB", false, "0.0"},
      {"Ratio ch1", "-", false, "2.0"},
      {"Softness ch1", "-", false, "-2.0"},
      {"Color ch1", "-", false, "0.00"},
      {"Quality ch1", "-", false, "0.10"},
      {"Makeup Gain ch1", "-", false, "0.0"},
      {"RMS ch2", "ms", false, "10.0"},
      {"Attack ch2", "ms", false, "10.0"},
      {"Release ch2", "ms", false, "10.0"},
      {"Threshold ch2", "dB", false, "0.0"},
      {"Ratio ch2", "-", false, "2.0"},
      {"Softness ch2", "-", false, "-2.0"},
      {"Color ch2", "-", false, "0.00"},
      {"Quality ch2", "-", false, "0.10"},
      {"Makeup Gain ch2", "-", false, "0.0"},
      {nullptr, "", true, "off"},
      {"Dry/Wet", "-", false, "0.00"},
  };

  const juce::StringArray expected_programs{"Serial compression", "Middle/side compression",
                                            "Parallel compression"};

  juce::AudioProcessor::BusesLayout make_layout(const juce::AudioChannelSet& input)
  {
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    return layout;
  }

  // The plug-in declares its four-channel input with the first-order ambisonic speakers.
  const juce::AudioChannelSet four_channels = juce::AudioChannelSet::ambisonic(1);

  juce::HostedAudioProcessorParameter& param_by_id(juce::AudioPluginInstance& plugin, uint32_t id)
  {
    for(auto* p : plugin.getParameters())
      if(auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
        if(hosted->getParameterID() == juce::String(id))
          return *hosted;
    throw CheckFailed("no host parameter with ID " + std::to_string(id));
  }

  // Plain value to the host's normalized value for a parameter with range [minimum, maximum] and shape.
  float normalized(double plain, double minimum, double maximum, double shape)
  {
    return static_cast<float>(std::pow((plain - minimum) / (maximum - minimum), 1.0 / shape));
  }

  // Lets JUCE's message-thread work run (its parameter dispatch timer, deferred restarts) and gives the
  // plug-in's background curve tables time to settle, as the idle time of a real host would.
  void settle()
  {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
  }

  // Input signals, one vector per channel: main left and right, then side-chain left and right.
  struct Signal
  {
    std::vector<std::vector<float>> channels;
    int length() const { return static_cast<int>(channels[0].size()); }
  };

  enum class SideChain
  {
    silent,
    loud,
    gated,  // loud bursts of 40 ms every 80 ms
  };

  Signal make_signal(int length, SideChain side_chain)
  {
    Signal s;
    s.channels.assign(4, std::vector<float>(static_cast<size_t>(length), 0.0f));
    const double w = 2.0 * std::numbers::pi / sample_rate;
    for(int i = 0; i < length; ++i)
    {
      const auto n = static_cast<size_t>(i);
      s.channels[0][n] = static_cast<float>(0.1 * std::sin(w * 440.0 * i));
      s.channels[1][n] = static_cast<float>(0.1 * std::sin(w * 660.0 * i + 0.5));
      const bool on =
          side_chain == SideChain::loud || (side_chain == SideChain::gated && (i / 1920) % 2 == 0);
      if(on)
      {
        s.channels[2][n] = static_cast<float>(0.8 * std::sin(w * 220.0 * i));
        s.channels[3][n] = static_cast<float>(0.8 * std::sin(w * 330.0 * i));
      }
    }
    return s;
  }

  using Output = std::vector<std::vector<float>>;

  // Processes the signal block by block on a thread of its own, as a host's audio thread would,
  // through the channels the current layout gives the plug-in.
  Output render(juce::AudioPluginInstance& plugin, const Signal& signal)
  {
    const int inputs = plugin.getTotalNumInputChannels();
    const int outputs = plugin.getTotalNumOutputChannels();
    Output out(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(signal.length())));
    std::thread audio(
        [&]
        {
          juce::AudioBuffer<float> buffer(std::max(inputs, outputs), block_size);
          juce::MidiBuffer midi;
          for(int start = 0; start < signal.length(); start += block_size)
          {
            const int n = std::min(block_size, signal.length() - start);
            buffer.setSize(buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            for(int c = 0; c < inputs; ++c)
              buffer.copyFrom(c, 0, signal.channels[static_cast<size_t>(c)].data() + start, n);
            midi.clear();
            plugin.processBlock(buffer, midi);
            for(int c = 0; c < outputs; ++c)
              std::copy_n(buffer.getReadPointer(c), n, out[static_cast<size_t>(c)].data() + start);
          }
        });
    audio.join();
    return out;
  }

  // Root mean square of channels 0 and 1 over the samples from `from` on.
  double rms(const Output& out, int from)
  {
    double sum = 0.0;
    size_t count = 0;
    for(size_t c = 0; c < 2; ++c)
      for(size_t i = static_cast<size_t>(from); i < out[c].size(); ++i, ++count)
        sum += static_cast<double>(out[c][i]) * out[c][i];
    return std::sqrt(sum / static_cast<double>(count));
  }

  bool all_finite(const Output& out)
  {
    for(const auto& channel : out)
      for(float x : channel)
        if(!std::isfinite(x))
          return false;
    return true;
  }

  // The first sample at which two outputs differ, or -1.
  int first_difference(const Output& a, const Output& b)
  {
    for(size_t c = 0; c < a.size(); ++c)
      for(size_t i = 0; i < a[c].size(); ++i)
        if(std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
          return static_cast<int>(i);
    return -1;
  }

  void expect_same(const Output& actual, const Output& expected, const juce::String& what)
  {
    const int at = first_difference(actual, expected);
    expect(at < 0, what + ": outputs differ from sample " + juce::String(at));
  }

  Output main_input(const Signal& signal)
  {
    return {signal.channels[0], signal.channels[1]};
  }

  class Host
  {
  public:
    explicit Host(const juce::String& bundle_path) : bundle(bundle_path) {}

    const juce::PluginDescription& scan()
    {
      expect(juce::File(bundle).isDirectory(), "no bundle at " + bundle);
      juce::OwnedArray<juce::PluginDescription> types;
      format.findAllTypesForFile(types, bundle);
      expect(types.size() == 1,
             "the scan found " + juce::String(types.size()) + " plug-in classes, expected 1");
      description = *types[0];
      return description;
    }

    // A new instance in the 4-in/2-out layout, prepared at 48000 Hz with blocks of 512.
    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
      juce::String error;
      auto plugin = format.createInstanceFromDescription(description, sample_rate, block_size, error);
      expect(plugin != nullptr, "createInstanceFromDescription failed: " + error);
      plugin->releaseResources();  // JUCE checks layouts against the plug-in only while inactive
      const auto layout = make_layout(four_channels);
      expect(plugin->checkBusesLayoutSupported(layout), "the 4-in/2-out layout is refused");
      expect(plugin->setBusesLayout(layout), "setBusesLayout(4 in, 2 out) failed");
      plugin->prepareToPlay(sample_rate, block_size);
      expect(plugin->getTotalNumInputChannels() == 4 && plugin->getTotalNumOutputChannels() == 2,
             "the prepared instance has " + juce::String(plugin->getTotalNumInputChannels()) + " in, " +
                 juce::String(plugin->getTotalNumOutputChannels()) + " out");
      return plugin;
    }

  private:
    juce::String bundle;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
  };

  // The host's setupProcessing again, which restarts the plug-in's detectors and smoothers.
  void restart(juce::AudioPluginInstance& plugin)
  {
    plugin.releaseResources();
    plugin.prepareToPlay(sample_rate, block_size);
  }

  void check_description(const juce::PluginDescription& d)
  {
    std::printf("class: \"%s\" by \"%s\", version %s, category \"%s\", %d in / %d out, uid %08x\n",
                d.name.toRawUTF8(), d.manufacturerName.toRawUTF8(), d.version.toRawUTF8(),
                d.category.toRawUTF8(), d.numInputChannels, d.numOutputChannels,
                static_cast<unsigned>(d.uniqueId));
    expect(d.pluginFormatName == "VST3", "format " + quoted(d.pluginFormatName));
    expect(d.name == "Dravelin", "plug-in name " + quoted(d.name));
    expect(d.manufacturerName == "Velmonde", "manufacturer " + quoted(d.manufacturerName));
    expect(d.version == DRAVELIN_VERSION, "version " + quoted(d.version));  // the file VERSION
    expect(!d.isInstrument, "the plug-in is listed as an instrument");
    expect(d.category.contains("Fx") && d.category.contains("Dynamics"),
           "category " + quoted(d.category) + ", expected Fx|Dynamics");
    expect(d.numInputChannels == 4 && d.numOutputChannels == 2,
           "the scan reports " + juce::String(d.numInputChannels) + " in, " +
               juce::String(d.numOutputChannels) + " out");
  }

  void check_buses(juce::AudioPluginInstance& plugin)
  {
    plugin.releaseResources();
    expect(plugin.getBusCount(true) == 1 && plugin.getBusCount(false) == 1,
           "bus count " + juce::String(plugin.getBusCount(true)) + " in, " +
               juce::String(plugin.getBusCount(false)) + " out");
    const auto* in = plugin.getBus(true, 0);
    const auto* out = plugin.getBus(false, 0);
    std::printf("buses: in \"%s\" %s, out \"%s\" %s\n", in->getName().toRawUTF8(),
                in->getCurrentLayout().getDescription().toRawUTF8(), out->getName().toRawUTF8(),
                out->getCurrentLayout().getDescription().toRawUTF8());
    expect(out->getName() == "Output", "output bus name " + quoted(out->getName()));
    expect(in->getCurrentLayout().size() == 4,
           "the input bus has " + juce::String(in->getCurrentLayout().size()) + " channels, expected 4");
    expect(out->getCurrentLayout() == juce::AudioChannelSet::stereo(), "the output bus is not stereo");
    expect(plugin.checkBusesLayoutSupported(make_layout(juce::AudioChannelSet::stereo())),
           "the 2-in/2-out layout is refused");
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    expect(!plugin.checkBusesLayoutSupported(mono), "the 1-in/1-out layout is accepted");
    expect(plugin.getBus(true, 0)->getCurrentLayout().size() == 4, "checking layouts changed the input bus");
    plugin.prepareToPlay(sample_rate, block_size);
    expect(plugin.getLatencySamples() == 0, "latency " + juce::String(plugin.getLatencySamples()));
  }

  void check_parameters(juce::AudioPluginInstance& plugin)
  {
    const auto& params = plugin.getParameters();
    std::printf("parameters (%d):\n", params.size());
    for(auto* p : params)
    {
      auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
      std::printf("  %10s  %-24s %-22s %s\n", hosted != nullptr ? hosted->getParameterID().toRawUTF8() : "?",
                  quoted(p->getName(64)).toRawUTF8(), quoted(p->getCurrentValueAsText()).toRawUTF8(),
                  p->getLabel().toRawUTF8());
    }
    expect(params.size() == plugin_param_count + 2,
           juce::String(params.size()) + " host parameters, expected 26");

    auto& preset = param_by_id(plugin, preset_param_id);
    expect(preset.getName(64) == "Preset", "the program parameter is named " + quoted(preset.getName(64)));
    auto* bypass = plugin.getBypassParameter();
    expect(bypass != nullptr, "JUCE finds no bypass parameter");
    expect(bypass == &param_by_id(plugin, bypass_param_id), "the bypass parameter has the wrong ID");
    expect(bypass->getName(64) == "Bypass", "the bypass parameter is named " + quoted(bypass->getName(64)));

    // JUCE reads the values it shows from the plug-in only through the component's state or when the
    // plug-in announces new values; without either, it holds 0 for every parameter.
    int held_at_zero = 0;
    for(int id = 0; id < plugin_param_count; ++id)
      held_at_zero += param_by_id(plugin, static_cast<uint32_t>(id)).getValue() == 0.0f ? 1 : 0;
    expect(held_at_zero < plugin_param_count,
           "after instantiation the host holds 0 for every parameter: it never learnt the values of the "
           "first program (JUCE reads them with IComponent::getState, or after "
           "restartComponent(kParamValuesChanged))");

    for(int id = 0; id < plugin_param_count; ++id)
    {
      const auto& e = expected_params[id];
      auto& p = param_by_id(plugin, static_cast<uint32_t>(id));
      const juce::String where = "parameter " + juce::String(id) + " " + quoted(p.getName(64));
      expect(params[id + 2] == &p, where + " is not in position " + juce::String(id + 2));
      if(e.name != nullptr)
        expect(p.getName(64) == e.name, where + ": expected the name " + quoted(e.name));
      expect(p.getLabel() == e.label,
             where + ": label " + quoted(p.getLabel()) + ", expected " + quoted(e.label));
      expect(p.isAutomatable(), where + " is not automatable");
      expect(p.isDiscrete() == e.two_state, where + (e.two_state ? " is not discrete" : " is discrete"));
      expect(p.getCurrentValueAsText() == e.text,
             where + " shows " + quoted(p.getCurrentValueAsText()) + ", expected " + quoted(e.text));
      if(e.two_state)
      {
        expect(p.getText(0.0f, 64) == "off" && p.getText(1.0f, 64) == "on",
               where + " shows " + quoted(p.getText(0.0f, 64)) + "/" + quoted(p.getText(1.0f, 64)) +
                   ", expected \"off\"/\"on\"");
      }
    }
    // A few texts away from the defaults, as a host's automation lane shows them.
    expect(param_by_id(plugin, 7).getText(0.25f, 64) == "-30.0",
           "Threshold ch1 at 0.25 shows " + quoted(param_by_id(plugin, 7).getText(0.25f, 64)));
    expect(param_by_id(plugin, 5).getText(1.0f, 64) == "100.0",
           "Attack ch1 at 1 shows " + quoted(param_by_id(plugin, 5).getText(1.0f, 64)));
    expect(param_by_id(plugin, 23).getText(0.5f, 64) == "0.50",
           "Dry/Wet at 0.5 shows " + quoted(param_by_id(plugin, 23).getText(0.5f, 64)));
  }

  // The texts of the 24 plug-in parameters as a host's parameter list shows them, row by row: each
  // row asks for the parameter's name, then shows the value the host holds for it.
  juce::StringArray shown_texts(juce::AudioPluginInstance& plugin)
  {
    juce::StringArray texts;
    for(int id = 0; id < plugin_param_count; ++id)
    {
      auto& p = param_by_id(plugin, static_cast<uint32_t>(id));
      [[maybe_unused]] const auto name = p.getName(64);
      texts.add(p.getCurrentValueAsText());
    }
    return texts;
  }

  void check_programs(juce::AudioPluginInstance& plugin)
  {
    std::printf("programs (%d):", plugin.getNumPrograms());
    for(int i = 0; i < plugin.getNumPrograms(); ++i)
      std::printf(" %s", quoted(plugin.getProgramName(i)).toRawUTF8());
    std::printf("\n");
    expect(plugin.getNumPrograms() == expected_programs.size(),
           juce::String(plugin.getNumPrograms()) + " programs, expected 3");
    for(int i = 0; i < expected_programs.size(); ++i)
      expect(plugin.getProgramName(i) == expected_programs[i],
             "program " + juce::String(i) + " is named " + quoted(plugin.getProgramName(i)));
    expect(plugin.getCurrentProgram() == 0, "current program " + juce::String(plugin.getCurrentProgram()));

    // A program change reaches the plug-in with the next block; afterwards the host must show the
    // program's values (the host reads them again when the plug-in announces the change).
    const Signal signal = make_signal(block_size, SideChain::silent);
    struct Step
    {
      int program;
      const char* middle_side;
      const char* enable_ch1;
      const char* sidechain;
    };
    for(const Step& s :
        {Step{1, "on", "on", "off"}, Step{2, "off", "off", "on"}, Step{0, "off", "on", "off"}})
    {
      plugin.setCurrentProgram(s.program);
      render(plugin, signal);
      settle();
      const auto texts = shown_texts(plugin);
      const juce::String where =
          "after selecting program " + juce::String(s.program) + " " + quoted(expected_programs[s.program]);
      expect(texts[0] == s.middle_side && texts[2] == s.enable_ch1 && texts[22] == s.sidechain,
             where + ", the host shows Middle/Side " + quoted(texts[0]) + ", Enable Channel 1 " +
                 quoted(texts[2]) + ", side-chain " + quoted(texts[22]) + "; expected " +
                 quoted(s.middle_side) + ", " + quoted(s.enable_ch1) + ", " + quoted(s.sidechain));
      // Reading the values again must not move the host's program back to the first.
      expect(plugin.getCurrentProgram() == s.program,
             where + ", the host's current program is " + juce::String(plugin.getCurrentProgram()));
    }
  }

  // The expander fully wet, detecting on the side-chain, with a threshold of -40 dB on both sections:
  // the main input (about -23 dB) passes, a silent detection signal closes the gain.
  void make_active(juce::AudioPluginInstance& plugin)
  {
    param_by_id(plugin, 23).setValueNotifyingHost(1.0f);
    param_by_id(plugin, 7).setValueNotifyingHost(0.0f);
    param_by_id(plugin, 16).setValueNotifyingHost(0.0f);
    param_by_id(plugin, sidechain_param_id).setValueNotifyingHost(1.0f);
    render(plugin, make_signal(block_size, SideChain::silent));  // delivers the changes
    settle();
    restart(plugin);
  }

  void check_processing(Host& host)
  {
    constexpr int length = 24000;  // half a second
    constexpr int tail = length / 2;
    const Signal silent = make_signal(length, SideChain::silent);
    const Signal loud = make_signal(length, SideChain::loud);
    const double input_rms = rms(main_input(silent), tail);

    // As instantiated, the first program is loaded and "Dry/Wet" is 0: the main input passes untouched.
    {
      auto plugin = host.instantiate();
      expect_same(render(*plugin, loud), main_input(loud), "with the first program loaded");
    }

    auto plugin = host.instantiate();
    make_active(*plugin);
    const Output sc_silent = render(*plugin, silent);
    restart(*plugin);
    const Output sc_loud = render(*plugin, loud);
    expect(all_finite(sc_silent) && all_finite(sc_loud), "the output holds non-finite samples");
    const double silent_rms = rms(sc_silent, tail);
    const double loud_rms = rms(sc_loud, tail);
    std::printf(
        "side-chain on: output rms %.6f with a silent side-chain, %.6f with a loud one (input %.6f)\n",
        silent_rms, loud_rms, input_rms);
    expect(loud_rms > 0.5 * input_rms, "with a loud side-chain the main signal is attenuated");
    expect(silent_rms < 0.5 * loud_rms, "a silent side-chain does not close the expander");

    // Bypassed, the main input passes whatever the settings.
    restart(*plugin);
    plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
    expect_same(render(*plugin, silent), main_input(silent), "bypassed");
    plugin->getBypassParameter()->setValueNotifyingHost(0.0f);
    render(*plugin, silent);

    // Side-chain switch off: detection on the main input, the side-chain channels are ignored.
    param_by_id(*plugin, sidechain_param_id).setValueNotifyingHost(0.0f);
    render(*plugin, silent);
    restart(*plugin);
    const Output off_silent = render(*plugin, silent);
    restart(*plugin);
    const Output off_loud = render(*plugin, loud);
    std::printf("side-chain off: output rms %.6f\n", rms(off_silent, tail));
    expect_same(off_loud, off_silent, "side-chain switch off, loud against silent side-chain");
    expect(rms(off_silent, tail) > 0.5 * input_rms, "with the side-chain off the main signal is attenuated");

    // Stereo input with the switch on: no side-chain channels, so detection falls back to the main input.
    param_by_id(*plugin, sidechain_param_id).setValueNotifyingHost(1.0f);
    render(*plugin, silent);
    plugin->releaseResources();
    expect(plugin->setBusesLayout(make_layout(juce::AudioChannelSet::stereo())),
           "setBusesLayout(2 in, 2 out) failed");
    plugin->prepareToPlay(sample_rate, block_size);
    expect(plugin->getTotalNumInputChannels() == 2,
           "the stereo layout gives " + juce::String(plugin->getTotalNumInputChannels()) + " inputs");
    expect_same(render(*plugin, loud), off_silent, "stereo input with the side-chain switch on");
  }

  void check_state(Host& host)
  {
    auto first = host.instantiate();
    // Away from every default, so that a value lost on the way shows.
    param_by_id(*first, 0).setValueNotifyingHost(1.0f);                                 // middle/side on
    param_by_id(*first, 7).setValueNotifyingHost(normalized(-30.0, -40.0, 0.0, 1.0));   // threshold ch1
    param_by_id(*first, 8).setValueNotifyingHost(normalized(4.0, 0.1, 100.0, 2.0));     // ratio ch1
    param_by_id(*first, 12).setValueNotifyingHost(normalized(3.0, 0.0, 40.0, 2.0));     // makeup ch1
    param_by_id(*first, 14).setValueNotifyingHost(normalized(25.0, 1.0, 100.0, 2.0));   // attack ch2
    param_by_id(*first, 16).setValueNotifyingHost(normalized(-20.0, -40.0, 0.0, 1.0));  // threshold ch2
    param_by_id(*first, 19).setValueNotifyingHost(normalized(0.2, -0.5, 0.5, 1.0));     // color ch2
    param_by_id(*first, sidechain_param_id).setValueNotifyingHost(1.0f);
    param_by_id(*first, 23).setValueNotifyingHost(0.75f);
    render(*first, make_signal(block_size, SideChain::silent));
    settle();

    juce::MemoryBlock state;
    first->getStateInformation(state);
    expect(state.getSize() > 0, "getStateInformation gave no data");
    restart(*first);

    auto second = host.instantiate();
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    settle();

    const auto first_texts = shown_texts(*first);
    const auto second_texts = shown_texts(*second);
    for(int id = 0; id < plugin_param_count; ++id)
      expect(first_texts[id] == second_texts[id], "after the state load the host shows parameter " +
                                                      juce::String(id) + " as " + quoted(second_texts[id]) +
                                                      ", the saved instance as " + quoted(first_texts[id]));
    expect(first_texts[0] == "on" && first_texts[7] == "-30.0" && first_texts[23] == "0.75",
           "the saved instance shows " + quoted(first_texts[0]) + ", " + quoted(first_texts[7]) + ", " +
               quoted(first_texts[23]) + " for parameters 0, 7, 23");

    juce::MemoryBlock reloaded;
    second->getStateInformation(reloaded);
    expect(reloaded == state, "the state saved after a load differs from the state loaded");

    const Signal signal = make_signal(48000, SideChain::gated);
    const Output a = render(*first, signal);
    const Output b = render(*second, signal);
    expect(all_finite(a), "the output holds non-finite samples");
    expect(first_difference(a, main_input(signal)) >= 0, "the saved settings leave the signal untouched");
    expect_same(b, a, "the instance loaded from the state against the saved one");
    std::printf("state: %d bytes through JUCE, round trip gives identical output over %d samples\n",
                static_cast<int>(state.getSize()), signal.length());
  }

  // The editor as a JUCE host shows it: the plug-in's view inside a top-level component on the desktop.
  // JUCE embeds it with its XEmbed component and services the view's run loop from its message loop.
  void check_editor(Host& host)
  {
    auto plugin = host.instantiate();
    expect(plugin->hasEditor(), "JUCE finds no editor");
    X11Probe::Display display;
    // Twice: closing must leave the instance able to open its editor again.
    for(int round = 1; round <= 2; ++round)
    {
      const juce::String where = "editor, opening " + juce::String(round) + ": ";
      juce::Component window;
      std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
      expect(editor != nullptr, where + "createEditorIfNeeded gave no editor");
      window.setSize(editor->getWidth(), editor->getHeight());
      window.addAndMakeVisible(*editor);
      window.addToDesktop(0);
      window.setVisible(true);
      settle();

      expect(editor->getWidth() == 1261 && editor->getHeight() == 280,
             where + "JUCE sizes it " + juce::String(editor->getWidth()) + " x " + juce::String(editor->getHeight()));
      const auto top = reinterpret_cast<uintptr_t>(window.getWindowHandle());
      expect(top != 0, where + "the window has no native window");
      const auto clients = display.xembed_clients(top);
      expect(clients.size() == 1, where + juce::String(static_cast<int>(clients.size())) +
                                      " embedded windows carry _XEMBED_INFO, expected the plug-in's one");
      const X11Probe::Client& view = clients.front();
      expect(view.viewable, where + "the plug-in's window is not mapped");
      expect(view.width == 1261 && view.height == 280,
             where + "the plug-in's window is " + juce::String(view.width) + " x " + juce::String(view.height));
      const X11Probe::Picture picture = display.picture(view);
      expect(picture.non_black > picture.pixels * 9 / 10 && picture.colours > 100,
             where + "the plug-in's window looks blank: " + juce::String(picture.non_black) + " of " +
                 juce::String(picture.pixels) + " pixels not black, " + juce::String(picture.colours) + " colours");
      if(round == 1)
        std::printf("editor: %d x %d in window 0x%lx, %ld of %ld pixels drawn, %d colours\n", view.width,
                    view.height, view.id, picture.non_black, picture.pixels, picture.colours);

      editor.reset();  // removed(), setFrame(nullptr), release
      window.removeFromDesktop();
      settle();
      expect(!display.exists(view.id), where + "the plug-in's window outlives its editor");
    }
    expect(X11Probe::other_error_count() == 0,
           juce::String(X11Probe::other_error_count()) + " X errors other than BadAtom while the editor was open");
    // The instance still processes after its editor came and went.
    const Signal signal = make_signal(block_size, SideChain::silent);
    expect(all_finite(render(*plugin, signal)), "after the editor closed, the output holds non-finite samples");
  }

  int run(const juce::String& bundle)
  {
    Host host(bundle);
    check_description(host.scan());
    {
      auto plugin = host.instantiate();
      check_buses(*plugin);
      check_parameters(*plugin);
      check_programs(*plugin);
    }
    check_processing(host);
    check_state(host);
    check_editor(host);
    std::printf("BadAtom errors of JUCE's windows without a window manager, ignored: %d\n",
                X11Probe::error_count());
    std::printf("JUCE host check passed\n");
    return 0;
  }

}  // namespace

int main(int argc, char** argv)
{
  if(argc != 2)
  {
    std::fprintf(stderr, "usage: dravelin-juce-check BUNDLE_PATH\n");
    return 2;
  }
  juce::ScopedJuceInitialiser_GUI juce_runtime;  // the message thread is this one
  X11Probe::install_error_handler();
  // The plug-in's fontconfig keeps its configuration for the process. A desktop host has fontconfig
  // loaded anyway; so does this one, so that the library stays mapped when JUCE unloads the module and
  // the sanitizer's leak suppression can name it.
  dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
  try
  {
    return run(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]).getFullPathName());
  }
  catch(const std::exception& e)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "FAILED: %s\n", e.what());
    return 1;
  }
}
