/*
 * Turns the texts typed for parameters and presets into the ids and normalized values that a
 * process call takes. A setting is split into name and value; the name is resolved to an entry of
 * the plug-in's own parameter list, and that entry's step count, range and display texts decide
 * how the value is read. The plug-in is only queried here, so its values change when the caller
 * sends the resulting changes. Names and values that match nothing end in a RenderError that
 * spells out what would have been accepted.
 */
#include "tools/render/Settings.h"

#include "tools/render/Errors.h"

#include "framework/IGraphics.h"
#include "plugin/DravelinEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DravelinRender
{
  namespace
  {
    std::string lower(std::string text)
    {
      // The lambda takes unsigned char because std::tolower is undefined for negative values other
      // than EOF, which a plain char above 127 can be.
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return text;
    }

    std::string quoted(const std::string& text) { return "\"" + text + "\""; }

    /// The entries of a list parameter, as displayed.
    std::vector<std::string> entries(const Plugin& plugin, const ParameterInfo& parameter)
    {
      std::vector<std::string> texts;
      // The bound is inclusive, as a step count of n means n + 1 entries: a switch with step count
      // 1 is asked at 0/1 and 1/1. Call this only with a step count above 0, since it is the
      // divisor.
      for(int32_t k = 0; k <= parameter.step_count; ++k)
      {
        texts.push_back(plugin.text(parameter.id, static_cast<double>(k) / parameter.step_count));
      }
      return texts;
    }

    std::string join(const std::vector<std::string>& items, const std::string& last_separator)
    {
      std::string text;
      for(size_t i = 0; i < items.size(); ++i)
      {
        // Three items a, b, c with " or " as the last separator give "a, b or c"; a single item
        // stands alone.
        text += (i == 0 ? "" : i + 1 == items.size() ? last_separator : ", ") + items[i];
      }
      return text;
    }

    /// The unit a value of `parameter` may carry: the one its editor control shows ("dB" for the
    /// makeup, whose host unit is "-"), else the host's.
    std::string typed_unit(const ParameterInfo& parameter)
    {
      for(const DravelinEditor::ControlLayout& control : DravelinEditor::layout)
      {
        if(control.param == static_cast<int>(parameter.id))
        {
          return control.unit;
        }
      }
      // Reached only for parameters without a control in the layout; "-" is the host's way of
      // saying there is no unit.
      return parameter.units == "-" ? "" : parameter.units;
    }
  }

  std::string trim(const std::string& text)
  {
    const size_t first = text.find_first_not_of(" \t");
    if(first == std::string::npos)
    {
      return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
  }

  const ParameterInfo& find_parameter(const Plugin& plugin, const std::string& name)
  {
    const std::vector<ParameterInfo>& parameters = plugin.parameters();
    // No parameter's name is a number: digits are its ID.
    const bool is_id = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
    for(const ParameterInfo& parameter : parameters)
    {
      // IDs are compared as text, so "7" finds ID 7 but "07" does not.
      if(parameter.name == name || (is_id && std::to_string(parameter.id) == name))
      {
        return parameter;
      }
    }
    // The matches are counted rather than the first one taken: a name that fits two parameters
    // apart from case is refused, not guessed.
    const ParameterInfo* match = nullptr;
    int matches = 0;
    for(const ParameterInfo& parameter : parameters)
    {
      if(lower(parameter.name) == lower(name))
      {
        match = &parameter;
        ++matches;
      }
    }
    if(matches == 1)
    {
      return *match;
    }
    std::vector<std::string> names;
    for(const ParameterInfo& parameter : parameters)
    {
      names.push_back(quoted(parameter.name));
    }
    if(is_id)
    {
      throw RenderError("unknown parameter " + quoted(name) + "; the IDs go from " +
                        std::to_string(parameters.front().id) + " to " + std::to_string(parameters.back().id));
    }
    throw RenderError("unknown parameter " + quoted(name) + "; the parameters are " + join(names, ", "));
  }

  double parse_value(const Plugin& plugin, const ParameterInfo& parameter, const std::string& raw_text)
  {
    const std::string text = trim(raw_text);
    if(parameter.step_count > 0)
    {
      // A switch (or list): its display texts, or the index of one as a whole number.
      const std::vector<std::string> texts = entries(plugin, parameter);
      std::vector<std::string> choices;
      for(size_t k = 0; k < texts.size(); ++k)
      {
        // The plain value of a list entry is its index, so for a switch showing Off and On, both
        // "on" and "1" pass 1.0 to the conversion.
        if(lower(texts[k]) == lower(text) || text == std::to_string(k))
        {
          return plugin.to_normalized(parameter.id, static_cast<double>(k));
        }
        choices.push_back(quoted(texts[k]));
      }
      for(size_t k = 0; k < texts.size(); ++k)
      {
        choices.push_back(std::to_string(k));
      }
      throw RenderError(quoted(parameter.name) + (texts.size() == 2 ? " is a switch: it" : "") + " takes " +
                        join(choices, " or ") + ", not " + quoted(raw_text));
    }

    const std::string unit = typed_unit(parameter);
    double value = 0.0;
    if(!IGraphics::parse_typed_number(text, unit, value))
    {
      throw RenderError(quoted(parameter.name) + " takes a number" + (unit.empty() ? "" : " (in " + unit + ")") +
                        ", not " + quoted(raw_text));
    }
    // The range's ends come back from the host's conversion and may be off in the last digit.
    const double slack = (parameter.maximum - parameter.minimum) * 1e-12;
    if(value < parameter.minimum - slack || value > parameter.maximum + slack)
    {
      throw RenderError(quoted(parameter.name) + " = " + trim(raw_text) + " is out of range: it goes from " +
                        plugin.text(parameter.id, 0.0) + " to " + plugin.text(parameter.id, 1.0) +
                        (unit.empty() ? "" : " " + unit));
    }
    // A value let through by the slack lies a hair outside the range and is pulled back to its end
    // before the conversion.
    return plugin.to_normalized(parameter.id, std::clamp(value, parameter.minimum, parameter.maximum));
  }

  int find_preset(const Plugin& plugin, const std::string& text)
  {
    const std::vector<std::string> names = plugin.preset_names();
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // A text that is a number as a whole counts only as an index: out of range, it goes straight
    // to the error without a search by name. An overflowing number comes back from strtol as an
    // extreme value and is refused too.
    if(!text.empty() && *end == '\0')
    {
      if(index >= 0 && index < static_cast<long>(names.size()))
      {
        return static_cast<int>(index);
      }
    }
    else
    {
      for(size_t i = 0; i < names.size(); ++i)
      {
        if(names[i] == text)
        {
          return static_cast<int>(i);
        }
      }
      // Ignoring case comes second, so an exact name wins over an earlier one that differs only in
      // case.
      for(size_t i = 0; i < names.size(); ++i)
      {
        if(lower(names[i]) == lower(text))
        {
          return static_cast<int>(i);
        }
      }
    }
    std::vector<std::string> listed;
    for(size_t i = 0; i < names.size(); ++i)
    {
      listed.push_back(std::to_string(i) + " " + quoted(names[i]));
    }
    throw RenderError("unknown preset " + quoted(text) + "; the presets are " + join(listed, ", "));
  }

  ParameterChange parse_setting(const Plugin& plugin, const std::string& setting)
  {
    // The first equals sign splits the text, so a value may contain further ones.
    const size_t equals = setting.find('=');
    const ParameterInfo& parameter = find_parameter(plugin, trim(setting.substr(0, equals)));
    return ParameterChange{parameter.id, parse_value(plugin, parameter, setting.substr(equals + 1))};
  }

  // Index 2 of 5 presets gives 2.5 / 5 = 0.5, and 0.5 × 5 = 2.5 truncates to 2 again. `count` must
  // not be 0.
  double preset_selection(int index, int count)
  {
    // The plug-in truncates value × count; the middle of the preset's interval is safe from rounding.
    return (index + 0.5) / count;
  }
}
