// Dravelin without its signal graph: its identity, parameters, presets and editor.
#pragma once

#include <memory>
#include <optional>

#include "framework/IPlugBase.h"

/// Dravelin's name, vendor, codes and version: what every host layer declares about it.
IPlugIdentity dravelin_identity();

/// Dravelin's parameters (DravelinParams), factory presets and editor, and which controls the link grays
/// out: all that a user interface shows. The plug-in builds its graph on it; alone, it holds the values
/// of a user interface of their own (the LV2 UI) and processes nothing.
class DravelinValues : public IPlugBase
{
public:
  DravelinValues();

  /// Silence: there is no graph here.
  void process_block(const double* const* inputs, double* const* outputs, int frames) override;

  std::unique_ptr<IGraphics> make_graphics() override;
  /// Section 2's attack, release, threshold, ratio, softness and makeup while linked.
  std::optional<bool> is_param_grayed(int index) const override;

protected:
  bool is_on(int index) const { return get_param(index)->is_on(); }
};

/// The values alone, for a user interface apart from the plug-in.
std::unique_ptr<IPlugBase> create_dravelin_values();
