// A small LV2 host on lilv for the tests: the built bundle alone in a world, URIDs, and instances with
// every port connected to arrays of the host's own.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Uris.h"
#include "plugin/Dravelin.h"

namespace Lv2TestHost
{
  /// URIs to numbers and back, for the plug-in and for lilv's state calls.
  class Uris
  {
  public:
    // Numbers start at 1, because 0 is not a valid URID. A URI seen before gets its old number
    // again: the first one mapped is 1 however often it is asked for.
    LV2_URID map(const char* uri)
    {
      for(size_t i = 0; i < names.size(); ++i)
      {
        if(names[i] == uri)
          return static_cast<LV2_URID>(i + 1);
      }
      names.emplace_back(uri);
      return static_cast<LV2_URID>(names.size());
    }
    // Answers null for 0 and for numbers not given out. Use the text before mapping a new URI,
    // since the growing vector may move its strings.
    const char* unmap(LV2_URID urid) const
    {
      return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr;
    }

    // Both features carry the address of this object, so it must stay where it is: a copy's
    // features would still lead to the first object's names.
    LV2_URID_Map map_feature{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Uris*>(h)->map(uri); }};
    LV2_URID_Unmap unmap_feature{this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                                   return static_cast<Uris*>(h)->unmap(urid);
                                 }};

  private:
    // Entries are never removed or reordered, which keeps the numbers given out valid.
    std::vector<std::string> names;
  };

  /// The world of the bundle at DRAVELIN_LV2_BUNDLE_PATH, and nothing else.
  class World
  {
  public:
    World() : world(lilv_world_new())
    {
      const std::string plugin_uri = Lv2Uris::plugin(dravelin_identity());
      // The slash at the end matters: a bundle's URI names a folder.
      LilvNode* bundle = lilv_new_file_uri(world, nullptr, DRAVELIN_LV2_BUNDLE_PATH "/");
      lilv_world_load_bundle(world, bundle);
      lilv_node_free(bundle);
      LilvNode* uri = lilv_new_uri(world, plugin_uri.c_str());
      // The plug-in belongs to the world and needs no freeing, whereas the URI node used for the
      // search does.
      plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
      lilv_node_free(uri);
      if(plugin == nullptr)
        throw std::runtime_error("the bundle holds no " + plugin_uri);
    }
    ~World()
    {
      // Nodes must go before the world they were made in. Members are destroyed after this body,
      // so the list has to be emptied by hand.
      nodes.clear();
      lilv_world_free(world);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world keeps the node; the caller must not free it.
    LilvNode* uri(const char* text) { return nodes.emplace_back(lilv_new_uri(world, text), lilv_node_free).get(); }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;

  private:
    std::vector<std::unique_ptr<LilvNode, void (*)(LilvNode*)>> nodes;
  };

  /// One instance, activated, every port connected: audio to arrays of `max_block` floats (the
  /// side-chain only when asked), controls to their declared defaults. The host announces `announced`
  /// as its maximum block length (by default `max_block`; 0: nothing).
  class Instance
  {
  public:
    Instance(World& world, double rate = 44100.0, int32_t max_block = 1024, bool sidechain = true,
             int32_t announced = -1)
      : world(world), max_block(max_block), announced(announced < 0 ? max_block : announced)
    {
      // The option holds an address, so it must be the member's and not that of the parameter with
      // the same name, which is gone after the constructor. With the defaults the member holds
      // 1024.
      options[0] = {LV2_OPTIONS_INSTANCE, 0, uris.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                    uris.map("http://lv2plug.in/ns/ext/atom#Int"), &this->announced};
      options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
      // Putting the end mark first makes the list empty, though the options feature itself is
      // still passed.
      if(this->announced == 0)
        options[0] = options[1];
      const LV2_Feature map{LV2_URID__map, &uris.map_feature};
      const LV2_Feature unmap{LV2_URID__unmap, &uris.unmap_feature};
      const LV2_Feature opts{LV2_OPTIONS__options, options};
      const LV2_Feature* features[] = {&map, &unmap, &opts, nullptr};
      instance = lilv_plugin_instantiate(world.plugin, rate, features);
      if(instance == nullptr)
        throw std::runtime_error("instantiate failed");
      const uint32_t ports = lilv_plugin_get_num_ports(world.plugin);
      // Both arrays are indexed by port number, with unused entries for ports of the other kind.
      // They get their full size before anything is connected, as a later resize would leave the
      // plug-in with stale addresses.
      values.assign(ports, 0.0f);
      audio.assign(ports, {});
      std::vector<float> defaults(ports, 0.0f);
      lilv_plugin_get_port_ranges_float(world.plugin, nullptr, nullptr, defaults.data());
      LilvNode* audio_class = lilv_new_uri(world.world, LV2_CORE__AudioPort);
      LilvNode* sidechain_property = lilv_new_uri(world.world, LV2_CORE_PREFIX "isSideChain");
      for(uint32_t p = 0; p < ports; ++p)
      {
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, p);
        if(lilv_port_is_a(world.plugin, port, audio_class))
        {
          audio[p].assign(static_cast<size_t>(max_block), 0.0f);
          const bool optional = lilv_port_has_property(world.plugin, port, sidechain_property);
          // A null pointer tells the plug-in that the port is unconnected. The array stays in
          // place, so tests may fill it either way.
          lilv_instance_connect_port(instance, p, optional && !sidechain ? nullptr : audio[p].data());
        }
        else
        {
          // lilv reports NaN for a port that declares no default.
          values[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
          lilv_instance_connect_port(instance, p, &values[p]);
        }
      }
      lilv_node_free(audio_class);
      lilv_node_free(sidechain_property);
      lilv_instance_activate(instance);
    }
    ~Instance()
    {
      // Runs before the members are destroyed, so the connected arrays outlive the plug-in
      // instance.
      lilv_instance_deactivate(instance);
      lilv_instance_free(instance);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    /// The port of `symbol`.
    uint32_t port(const char* symbol)
    {
      LilvNode* node = lilv_new_string(world.world, symbol);
      const LilvPort* found = lilv_plugin_get_port_by_symbol(world.plugin, node);
      lilv_node_free(node);
      if(found == nullptr)
        throw std::runtime_error(std::string("no port ") + symbol);
      return lilv_port_get_index(world.plugin, found);
    }

    // At most max_block frames, the length of the connected arrays; nothing here checks it.
    void run(uint32_t frames) { lilv_instance_run(instance, frames); }

    // The world must outlive the instance, which looks up its ports there.
    World& world;
    Uris uris;
    int32_t max_block;
    int32_t announced;
    LV2_Options_Option options[2];
    LilvInstance* instance = nullptr;
    std::vector<float> values;               // every control port's value
    std::vector<std::vector<float>> audio;   // every audio port's array
  };
}
