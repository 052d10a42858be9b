// The Dravelin module as the renderer sees it: one instance, driven through its VST 3 interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DravelinRender
{
  /// A plug-in parameter as the host sees it (IDs 0 to 23); range and default in plain units.
  struct ParameterInfo
  {
    uint32_t id = 0;
    std::string name;
    std::string units;
    int32_t step_count = 0; // 0: continuous; n: a list of n + 1 entries
    double minimum = 0.0;
    double maximum = 1.0;
    double default_value = 0.0;
  };

  /// The last value of one parameter queue in a process call.
  struct ParameterChange
  {
    uint32_t id = 0;
    double normalized = 0.0;
  };

  class Plugin
  {
  public:
    /// Loads the bundle and creates and initializes an instance; throws RenderError.
    explicit Plugin(const std::string& bundle);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::vector<ParameterInfo>& parameters() const;
    std::vector<std::string> preset_names() const;
    /// The host parameter that selects factory presets.
    uint32_t preset_parameter() const;

    double to_normalized(uint32_t id, double plain) const;
    /// The plug-in's display text of a normalized value.
    std::string text(uint32_t id, double normalized) const;
    /// The editor as it shows the current values, drawn by the module without a window: `width` x
    /// `height` opaque pixels 0xAARRGGBB, rows top down.
    struct Picture
    {
      int width = 0;
      int height = 0;
      std::vector<uint32_t> pixels;
    };
    Picture editor_picture();

    /// Current normalized value.
    double normalized(uint32_t id) const;
    /// Current value as the plug-in displays it, read back as a number.
    double plain(uint32_t id) const;

    void load_state(const std::vector<unsigned char>& bytes);
    std::vector<unsigned char> save_state();

    /// Chooses the channel configuration (4 inputs with `sidechain`, else 2), sets up offline
    /// processing at `sample_rate` and activates.
    void start(int sample_rate, int64_t max_block, int precision, bool sidechain);
    void stop();
    /// One process call: 2 or 4 input channels (as started), 2 outputs, `changes` in queue order.
    void process(const double* const* inputs, double* const* outputs, int64_t frames,
                 const std::vector<ParameterChange>& changes = {});

  private:
    struct Instance;
    std::unique_ptr<Instance> instance;
  };

  /// The bundle to load when --module is not given.
  std::string default_bundle();
}
