/*
 * Counts a plug-in's channels and parameters once, when the layout is made; the port indices all
 * follow from these four numbers.
 */
#include "lv2/Lv2Ports.h"

#include <algorithm>

#include "framework/IPlugBase.h"

namespace
{
  int narrowest_inputs(const IPlugBase& plug)
  {
    // With 4 declared inputs and configurations taking 2 and 4, this gives 2, so channels 2 and 3
    // are the side-chain.
    int inputs = plug.n_in_channels();
    for(const auto& [config_inputs, config_outputs] : plug.get_channel_configs())
      inputs = std::min(inputs, config_inputs);
    return inputs;
  }
}

Lv2Ports::Lv2Ports(const IPlugBase& plug)
  : n_inputs(plug.n_in_channels())
  , n_main_inputs(narrowest_inputs(plug))
  , n_outputs(plug.n_out_channels())
  , n_params(plug.n_params())
{
}
