// Dravelin's parameters and factory presets as constant tables. Plain data, so that every format
// layer (and its build tools) can declare, register or describe them from here.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace DravelinParams
{
  /// Indices of Dravelin's parameters, as the host and the saved state know them.
  enum Index : int
  {
    middle_side,
    link_channels,
    enable_ch1,
    enable_ch2,
    rms_ch1,
    attack_ch1,
    release_ch1,
    threshold_ch1,
    ratio_ch1,
    softness_ch1,
    color_ch1,
    quality_ch1,
    makeup_ch1,
    rms_ch2,
    attack_ch2,
    release_ch2,
    threshold_ch2,
    ratio_ch2,
    softness_ch2,
    color_ch2,
    quality_ch2,
    makeup_ch2,
    sidechain,
    dry_wet_mix,
    count
  };

  /// The nine settings of a section, as offsets from the section's first index.
  enum SectionSetting : int
  {
    rms,
    attack,
    release,
    threshold,
    ratio,
    softness,
    color,
    quality,
    makeup,
    section_size
  };

  constexpr int n_sections = 2;
  /// First index of section 1 and of section 2.
  constexpr int section_first[n_sections] = {rms_ch1, rms_ch2};

  /// Where a parameter sits in the sections: section -1 for the global ones.
  struct SectionPlace
  {
    int section;
    int setting;
  };
  constexpr SectionPlace section_place(int index)
  {
    for(int section = 0; section < n_sections; ++section)
    {
      if(index >= section_first[section] && index < section_first[section] + section_size)
        return {section, index - section_first[section]};
    }
    return {-1, -1};
  }

  /// Two-state parameters hold 0 or 1 (shown as `toggle_texts`); every test counts 0.5 or more as on.
  /// Continuous ones hold a double in their own unit.
  enum class Kind { toggle, continuous };
  constexpr const char* toggle_texts[2] = {"off", "on"};

  /// A parameter's text of up to 31 characters (the framework's and the host's fields), put together at
  /// compile time; a longer one does not compile.
  struct Text
  {
    char chars[32]{};

    constexpr Text() = default;
    constexpr Text(const char* first, const char* second = "")
    {
      std::size_t n = 0;
      for(const char* part : {first, second})
      {
        for(; *part != 0; ++part)
        {
          if(n + 1 >= sizeof(chars))
            throw "a parameter's text is longer than 31 characters";
          chars[n++] = *part;
        }
      }
    }
    constexpr const char* c_str() const { return chars; }
  };

  /// Everything a format declares about one parameter.
  struct Param
  {
    Text symbol;  ///< its identifier: letters, digits and '_'
    Text name;    ///< the name shown to the host
    Kind kind;
    double default_value;
    double minimum, maximum, step;  ///< toggles: 0, 1, 1
    const char* unit;               ///< the host's unit label; empty for toggles
    double shape;                   ///< value = minimum + (maximum - minimum) * normalized^shape
  };

  /// Steps between the ends as a host counts them: 1 for a toggle, 0 (continuous) otherwise.
  constexpr int step_count(const Param& param) { return param.kind == Kind::toggle ? 1 : 0; }

  namespace detail
  {
    struct GlobalParam
    {
      Index index;
      Param param;
    };

    constexpr GlobalParam toggle(Index index, const char* symbol, const char* name, bool on)
    {
      return {index, {symbol, name, Kind::toggle, on ? 1.0 : 0.0, 0, 1, 1, "", 1}};
    }

    constexpr GlobalParam global_params[] = {
      toggle(middle_side, "middle_side", "Middle/Side processing", false),
      toggle(link_channels, "link_channels", "Link channels", false),
      toggle(enable_ch1, "enable_ch1", "Enable Channel 1", true),
      toggle(enable_ch2, "enable_ch2", "Enable Channel 2", true),
      toggle(sidechain, "sidechain", "Sidechain", false),
      {dry_wet_mix, {"dry_wet_mix", "Dry/Wet", Kind::continuous, 1, 0, 1, 0.01, "-", 1}},
    };

    /// One of the nine settings every section has; only "RMS" differs between the sections
    /// (section 2 stops at 1 ms).
    struct SectionParam
    {
      const char* symbol;
      const char* name;
      double default_value;
      double minimum[n_sections];
      double maximum, step;
      const char* unit;
      double shape;
    };

    constexpr SectionParam section_params[section_size] = {
      {"rms", "RMS", 10, {0, 1}, 100, 0.1, "ms", 2},
      {"attack", "Attack", 10, {1, 1}, 100, 0.1, "ms", 2},
      {"release", "Release", 10, {1, 1}, 100, 0.1, "ms", 2},
      {"threshold", "Threshold", 0, {-40, -40}, 0, 0.1, "dB", 1},
      {"ratio", "Ratio", 2, {0.1, 0.1}, 100, 0.1, "-", 2},
      {"softness", "Softness", -2, {-4, -4}, 0, 0.1, "-", 2},
      {"color", "Color", 0, {-0.5, -0.5}, 0.5, 0.01, "-", 1},
      {"quality", "Quality", 0.1, {0.01, 0.01}, 0.2, 0.01, "-", 1},
      {"makeup", "Makeup Gain", 0, {0, 0}, 40, 0.1, "-", 2},
    };
    constexpr const char* section_symbol_suffix[n_sections] = {"_ch1", "_ch2"};
    constexpr const char* section_name_suffix[n_sections] = {" ch1", " ch2"};

    constexpr std::array<Param, count> make_params()
    {
      std::array<Param, count> table{};
      for(const GlobalParam& global : global_params)
        table[global.index] = global.param;
      for(int section = 0; section < n_sections; ++section)
      {
        for(int setting = 0; setting < section_size; ++setting)
        {
          const SectionParam& p = section_params[setting];
          table[static_cast<std::size_t>(section_first[section] + setting)] =
              {{p.symbol, section_symbol_suffix[section]}, {p.name, section_name_suffix[section]}, Kind::continuous,
               p.default_value, p.minimum[section], p.maximum, p.step, p.unit, p.shape};
        }
      }
      return table;
    }
  }

  /// The parameters by index.
  inline constexpr std::array<Param, count> params = detail::make_params();

  constexpr bool every_index_declared()
  {
    for(const Param& param : params)
    {
      if(param.name.chars[0] == 0)
        return false;
    }
    return std::size(detail::global_params) + n_sections * section_size == count;
  }
  static_assert(every_index_declared(), "each index is declared once: as a global or in a section");

  /// One value a factory preset sets, away from the parameter's default.
  struct PresetValue
  {
    Index index;
    double value;
  };

  struct Preset
  {
    const char* name;
    std::initializer_list<PresetValue> overrides;
  };

  /// The factory presets, in the order the host lists them. Each leaves "Dry/Wet" at 0, which passes
  /// the input untouched until the user raises it.
  inline constexpr Preset presets[] = {
    {"Serial compression", {{dry_wet_mix, 0}}},
    {"Middle/side compression", {{middle_side, 1}, {dry_wet_mix, 0}}},
    {"Parallel compression", {{enable_ch1, 0}, {enable_ch2, 0}, {sidechain, 1}, {dry_wet_mix, 0}}},
  };
  constexpr int n_presets = static_cast<int>(std::size(presets));

  /// Every parameter's value in the preset, by index.
  constexpr std::array<double, count> preset_values(const Preset& preset)
  {
    std::array<double, count> values{};
    for(int index = 0; index < count; ++index)
      values[static_cast<std::size_t>(index)] = params[static_cast<std::size_t>(index)].default_value;
    for(const PresetValue& setting : preset.overrides)
      values[static_cast<std::size_t>(setting.index)] = setting.value;
    return values;
  }
}
