// The LV2 face of a plug-in's channels and parameters: which port index carries what. The bundle's
// description, the plug-in and its UI all read the layout from here.
#pragma once

#include <cstdint>

class IPlugBase;

/// Audio inputs first (the main channels, then the side-chain ones), the outputs, one control input per
/// parameter in index order, then the enabled switch (the host's bypass), the latency report and the
/// host's freewheeling (an export, not bound to real time).
struct Lv2Ports
{
  explicit Lv2Ports(const IPlugBase& plug);

  int n_inputs;       // every input channel the plug-in declares
  int n_main_inputs;  // those of its narrowest configuration; the others are the side-chain
  int n_outputs;
  int n_params;

  uint32_t input(int channel) const { return static_cast<uint32_t>(channel); }
  uint32_t output(int channel) const { return static_cast<uint32_t>(n_inputs + channel); }
  uint32_t param(int index) const { return static_cast<uint32_t>(n_inputs + n_outputs + index); }
  uint32_t enabled() const { return param(n_params); }
  uint32_t latency() const { return enabled() + 1; }
  uint32_t freewheel() const { return latency() + 1; }
  uint32_t count() const { return freewheel() + 1; }
  bool is_sidechain(int channel) const { return channel >= n_main_inputs; }
  /// The parameter a port index carries, or -1.
  int param_of(uint32_t port) const
  {
    return port >= param(0) && port < enabled() ? static_cast<int>(port - param(0)) : -1;
  }
};
