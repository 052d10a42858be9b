/*
 * Turns a plug-in into Turtle text by appending strings, with no RDF library to check the syntax,
 * so each statement's separators and closing point are placed by hand. `describe` first writes the
 * manifest, then the plug-in's own file (properties, ports, groups, UI), then the presets. Port
 * indices come from `Lv2Ports` and URIs from `Lv2Uris`, which keeps the text in step with the code
 * that uses the same two. The texts are only returned, and a wrong number of symbols or preset
 * values throws before any of them reaches the caller.
 */
#include "lv2/Lv2Ttl.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "framework/IPlugBase.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"

namespace
{
  // Begins each of the three texts, because a prefix holds only in the document that declares it.
  // A term from another vocabulary needs its line here first.
  const char* const prefixes =
      "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
      "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
      "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
      "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
      "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
      "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
      "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
      "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
      "\n";

  /// LV2's plug-in class for the kind of effect as the identity files it ("Fx|Dynamics").
  const char* plugin_class(const std::string& categories)
  {
    struct Kind
    {
      const char* category;
      const char* lv2_class;
    };
    // The first entry found anywhere in the text wins, so the order decides when two fit:
    // "Fx|Delay|Reverb" gives lv2:DelayPlugin. The search minds case, and a text with none of
    // these words falls through to the utility class.
    constexpr Kind kinds[] = {
      {"Dynamics", "lv2:DynamicsPlugin"}, {"EQ", "lv2:EQPlugin"}, {"Filter", "lv2:FilterPlugin"},
      {"Delay", "lv2:DelayPlugin"}, {"Reverb", "lv2:ReverbPlugin"}, {"Distortion", "lv2:DistortionPlugin"},
    };
    for(const Kind& kind : kinds)
    {
      if(categories.find(kind.category) != std::string::npos)
        return kind.lv2_class;
    }
    return "lv2:UtilityPlugin";
  }

  /// LV2's unit for a parameter's unit label, or null.
  const char* unit_of(const std::string& label)
  {
    // Labels must match exactly, case included. With any other label the port simply gets no
    // units:unit.
    if(label == "ms")
      return "units:ms";
    if(label == "dB")
      return "units:db";
    if(label == "Hz")
      return "units:hz";
    if(label == "%")
      return "units:pc";
    return nullptr;
  }

  /// A string literal in Turtle's short form.
  std::string quoted(const std::string& text)
  {
    std::string result = "\"";
    for(const char c : text)
    {
      // An unescaped quote would end the literal early, and a lone backslash would start an
      // escape: 5" cone is written as "5\" cone".
      if(c == '"' || c == '\\')
        result += '\\';
      result += c;
    }
    return result + "\"";
  }

  std::string iri(const std::string& uri)
  {
    return "<" + uri + ">";
  }

  /// The audio ports in groups: the main inputs, the side-chain inputs (of the main ones) and the outputs.
  struct Group
  {
    // Ends the group's URI and begins its ports' symbols, as in "sidechain_left". Hosts may keep
    // port symbols in saved sessions, so changing one can break them.
    std::string symbol;
    std::string name;
    bool output;
    int first;     // the group's first channel, in its direction
    int channels;
  };

  std::vector<Group> groups_of(const Lv2Ports& ports)
  {
    // `describe` takes the first group as the main input and the last as the main output, so the
    // side-chain has to stay between them.
    std::vector<Group> groups = {{"in", "Input", false, 0, ports.n_main_inputs}};
    // With 4 inputs of which 2 are main, the side-chain group starts at channel 2 and has 2
    // channels. Without spare inputs there is no such group.
    if(ports.n_inputs > ports.n_main_inputs)
      groups.push_back({"sidechain", "Side-chain", false, ports.n_main_inputs, ports.n_inputs - ports.n_main_inputs});
    groups.push_back({"out", "Output", true, 0, ports.n_outputs});
    return groups;
  }

  /// A channel's place in its group: "left" and "right" in a pair, a number in a larger group, nothing
  /// alone.
  std::string side_of(const Group& group, int channel)
  {
    // Counted from the group's start, so that channel 2 of a side-chain starting at 2 is its
    // "left".
    const int at = channel - group.first;
    if(group.channels == 2)
      return at == 0 ? "left" : "right";
    return group.channels == 1 ? "" : std::to_string(at + 1);
  }
  void add_property(std::string& ttl, const std::string& text)
  {
    // The separator goes before the text, so the statement must already hold its subject and a
    // first property. Whoever builds the statement adds the closing point.
    ttl += " ;\n    " + text;
  }
}

std::string Lv2Ttl::number(double value)
{
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // the error code needs no check.
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
  std::string result(text, written.ptr);
  // A whole number comes out bare, which Turtle would read as an integer: 20 becomes 20.0, while
  // 0.5 and 1e+30 stay as they are.
  if(result.find_first_of(".e") == std::string::npos)
    result += ".0";
  return result;
}

Lv2Ttl::Bundle Lv2Ttl::describe(const IPlugBase& plug, const std::vector<std::string>& symbols,
                                const std::vector<Preset>& presets, const std::string& binary,
                                const std::string& plugin_file)
{
  const IPlugIdentity& identity = plug.get_identity();
  const Lv2Ports ports(plug);
  // The symbols are read by parameter index below, so a shorter list would be read past its end
  // and a longer one would shift names unnoticed.
  if(static_cast<int>(symbols.size()) != ports.n_params)
    throw std::invalid_argument("one port symbol per parameter expected");
  const std::string uri = iri(Lv2Uris::plugin(identity));
  Bundle bundle;

  // Hosts read the manifest first to learn what the bundle holds, so it names only the plug-in,
  // its UI and its presets, and points to the other files for the rest.
  bundle.manifest = prefixes;
  bundle.manifest += uri + "\n    a lv2:Plugin ;\n    lv2:binary " + iri(binary) + " ;\n    rdfs:seeAlso " +
                     iri(plugin_file) + " .\n";
  // The editor as an X11 UI in the same shared object.
  const bool has_ui = plug.get_graphics() != nullptr;
  const std::string ui = iri(Lv2Uris::ui(identity));
  if(has_ui)
    bundle.manifest += "\n" + ui + "\n    a ui:X11UI ;\n    ui:binary " + iri(binary) + " ;\n    rdfs:seeAlso " +
                       iri(plugin_file) + " .\n";
  // A preset has to be listed here for hosts to find it; its values stay in presets.ttl.
  for(const Preset& preset : presets)
    bundle.manifest += "\n" + iri(Lv2Uris::preset(identity, preset.name)) +
                       "\n    a pset:Preset ;\n    lv2:appliesTo " + uri + " ;\n    rdfs:seeAlso <presets.ttl> .\n";

  std::string& ttl = bundle.plugin;
  ttl = prefixes;
  const int32_t version = identity.vendor_version;
  ttl += uri + "\n    a lv2:Plugin, " + plugin_class(identity.categories) + ", doap:Project";
  add_property(ttl, "doap:name " + quoted(identity.effect_name));
  add_property(ttl, "doap:maintainer [\n        foaf:name " + quoted(identity.manufacturer_name) +
                        " ;\n        foaf:homepage " + iri(identity.manufacturer_url) + " ;\n        foaf:mbox " +
                        iri("mailto:" + identity.manufacturer_email) + "\n    ]");
  // Bits 8 to 15 are the minor version and the low 8 bits the micro version: 0x010203 gives 2 and
  // 3. Higher bits are not written.
  add_property(ttl, "lv2:minorVersion " + std::to_string((version >> 8) & 0xFF));
  add_property(ttl, "lv2:microVersion " + std::to_string(version & 0xFF));
  // A host that lacks a required feature must not load the plug-in, whereas the optional ones
  // below may be absent.
  add_property(ttl, "lv2:requiredFeature urid:map");
  add_property(ttl, "lv2:optionalFeature lv2:hardRTCapable, opts:options");
  add_property(ttl, "opts:supportedOption bufsz:maxBlockLength");
  add_property(ttl, "lv2:extensionData state:interface");
  if(has_ui)
    add_property(ttl, "ui:ui " + ui);

  const std::vector<Group> groups = groups_of(ports);
  const auto group_uri = [&](const Group& group) { return iri(Lv2Uris::port_group(identity, group.symbol)); };
  add_property(ttl, "pg:mainInput " + group_uri(groups.front()));
  add_property(ttl, "pg:mainOutput " + group_uri(groups.back()));
  // Filled in the order of `Lv2Ports`: inputs, outputs, parameters, then the three host ports.
  // Every entry also states its own index, and that is what binds it to the plug-in's port.
  std::vector<std::string> port_texts;
  for(const Group& group : groups)
  {
    // Channels count from 0 in each direction, and `ports` turns them into indices: with 4 inputs,
    // output channel 1 is port 5.
    for(int channel = group.first; channel < group.first + group.channels; ++channel)
    {
      const std::string side = side_of(group, channel);
      // `is_sidechain` knows input channels only. Without the direction test, the second output of
      // a plug-in with one main input would be marked as side-chain too.
      const bool sidechain = !group.output && ports.is_sidechain(channel);
      std::string text = std::string("a lv2:AudioPort, ") + (group.output ? "lv2:OutputPort" : "lv2:InputPort") +
                         " ;\n        lv2:index " +
                         std::to_string(group.output ? ports.output(channel) : ports.input(channel)) +
                         " ;\n        lv2:symbol " + quoted(side.empty() ? group.symbol : group.symbol + "_" + side) +
                         " ;\n        lv2:name " + quoted(side.empty() ? group.name : group.name + " " + side) +
                         " ;\n        pg:group " + group_uri(group);
      // Only a pair has sides that pg: defines as designations; a larger group's numbers serve in
      // symbols and names alone.
      if(group.channels == 2)
        text += " ;\n        lv2:designation pg:" + side;
      // An optional connection lets the host leave the port unconnected, so the plug-in can run
      // without a side-chain signal.
      if(sidechain)
        text += " ;\n        lv2:portProperty lv2:isSideChain, lv2:connectionOptional";
      port_texts.push_back(text);
    }
  }
  for(int index = 0; index < ports.n_params; ++index)
  {
    const IParam& param = *plug.get_param(index);
    std::string text = "a lv2:InputPort, lv2:ControlPort ;\n        lv2:index " + std::to_string(ports.param(index)) +
                       " ;\n        lv2:symbol " + quoted(symbols[static_cast<size_t>(index)]) +
                       " ;\n        lv2:name " + quoted(param.get_name()) +
                       " ;\n        lv2:default " + number(param.get_default()) +
                       " ;\n        lv2:minimum " + number(param.get_min()) +
                       " ;\n        lv2:maximum " + number(param.get_max());
    // Types without a case here get no property and stay continuous ports.
    switch(param.get_type())
    {
    case IParam::Type::boolean:
      text += " ;\n        lv2:portProperty lv2:toggled";
      break;
    case IParam::Type::integer:
      text += " ;\n        lv2:portProperty lv2:integer";
      break;
    // The enumeration property tells hosts that only the scale points are meaningful values, so
    // each display text is written as one.
    case IParam::Type::enumeration:
      text += " ;\n        lv2:portProperty lv2:integer, lv2:enumeration";
      for(const auto& [value, label] : param.get_display_texts())
        text += " ;\n        lv2:scalePoint [ rdfs:label " + quoted(label) + " ; rdf:value " + number(value) + " ]";
      break;
    default:
      break;
    }
    if(const char* unit = unit_of(param.get_label()))
      text += std::string(" ;\n        units:unit ") + unit;
    port_texts.push_back(text);
  }
  // The default of 1 starts the plug-in switched on. The designation lets a host use this port for
  // its own bypass, where 0 means bypassed.
  port_texts.push_back("a lv2:InputPort, lv2:ControlPort ;\n        lv2:index " + std::to_string(ports.enabled()) +
                       " ;\n        lv2:symbol \"enabled\" ;\n        lv2:name \"Enabled\" ;\n"
                       "        lv2:designation lv2:enabled ;\n        lv2:default 1 ;\n        lv2:minimum 0 ;\n"
                       "        lv2:maximum 1 ;\n        lv2:portProperty lv2:toggled");
  // The maximum is the latency the plug-in reports while being described, but at least 1, so a
  // latency of 0 still leaves a range from 0 to 1.
  port_texts.push_back("a lv2:OutputPort, lv2:ControlPort ;\n        lv2:index " + std::to_string(ports.latency()) +
                       " ;\n        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
                       "        lv2:designation lv2:latency ;\n        lv2:minimum 0 ;\n        lv2:maximum " +
                       std::to_string(std::max(plug.get_latency(), 1)) +
                       " ;\n        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n        units:unit units:frame");
  port_texts.push_back("a lv2:InputPort, lv2:ControlPort ;\n        lv2:index " + std::to_string(ports.freewheel()) +
                       " ;\n        lv2:symbol \"freewheel\" ;\n        lv2:name \"Freewheel\" ;\n"
                       "        lv2:designation lv2:freeWheeling ;\n        lv2:default 0 ;\n        lv2:minimum 0 ;\n"
                       "        lv2:maximum 1 ;\n        lv2:portProperty lv2:toggled, pprop:notOnGUI");
  // The first port opens the lv2:port property with a semicolon, and the later ones continue its
  // list with commas. Repeating the semicolon there would break the syntax.
  for(size_t port = 0; port < port_texts.size(); ++port)
    ttl += std::string(port == 0 ? " ;\n    lv2:port [\n        " : " , [\n        ") + port_texts[port] + "\n    ]";
  ttl += " .\n";
  // Groups are subjects of their own, so they can only follow once the plug-in's statement has
  // been closed.
  for(const Group& group : groups)
  {
    ttl += "\n" + group_uri(group) + "\n    a " + (group.channels == 2 ? "pg:StereoGroup, " : "") +
           (group.output ? "pg:OutputGroup" : "pg:InputGroup") + " ;\n    lv2:symbol " + quoted(group.symbol) +
           " ;\n    lv2:name " + quoted(group.name);
    // Comparing addresses works because the loop runs by reference over the same vector. What
    // remains, neither first nor output, is the side-chain.
    if(&group != &groups.front() && !group.output)
      ttl += " ;\n    pg:sideChainOf " + group_uri(groups.front());
    ttl += " .\n";
  }
  // Its size is fixed: it tells the host once, through ui:resize.
  if(has_ui)
    ttl += "\n" + ui + "\n    a ui:X11UI ;\n    lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
           "    lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize ;\n"
           "    lv2:extensionData ui:idleInterface .\n";

  bundle.presets = prefixes;
  for(const Preset& preset : presets)
  {
    // Checked before the values are read by index; a preset that is too short or too long fails
    // the whole description.
    if(static_cast<int>(preset.values.size()) != ports.n_params)
      throw std::invalid_argument("one value per parameter expected in preset " + preset.name);
    std::string& text = bundle.presets;
    text += iri(Lv2Uris::preset(identity, preset.name)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri +
            " ;\n    rdfs:label " + quoted(preset.name);
    // Presets name ports by symbol rather than by index, so these must be the very symbols given
    // to the parameter ports above.
    for(int index = 0; index < ports.n_params; ++index)
      text += std::string(index == 0 ? " ;\n    lv2:port [\n" : " , [\n") + "        lv2:symbol " +
              quoted(symbols[static_cast<size_t>(index)]) + " ;\n        pset:value " +
              number(preset.values[static_cast<size_t>(index)]) + "\n    ]";
    text += " .\n\n";
  }
  return bundle;
}
