/*
 * Declares the plug-in's identity, parameters, presets and editor from the constant tables, apart
 * from any signal processing. The constructor hands the identity to IPlugBase, then declares the
 * parameters, attaches the editor and adds the presets. On its own the class outputs silence;
 * Dravelin derives from it and overrides the processing.
 */
#include "plugin/DravelinValues.h"

#include <algorithm>
#include <array>

#include "framework/IGraphics.h"
#include "plugin/DravelinEditor.h"
#include "plugin/DravelinParams.h"

using namespace DravelinParams;

IPlugIdentity dravelin_identity()
{
  IPlugIdentity identity;
  identity.effect_name = "Dravelin";
  identity.product_name = "";
  identity.manufacturer_name = "Velmonde";
  identity.manufacturer_url = "https://www.velmonde.com";
  identity.manufacturer_email = "support@velmonde.com";
  // One byte each for minor and patch, so both must stay below 256: 1.2.3 packs to 0x010203.
  identity.vendor_version = (DRAVELIN_VERSION_MAJOR << 16) | (DRAVELIN_VERSION_MINOR << 8) | DRAVELIN_VERSION_PATCH;
  identity.unique_id = 0x69647279;        // "idry"
  identity.manufacturer_id = 0x56656C6D;  // "Velm"
  identity.categories = "Fx|Dynamics";
  identity.channel_io = "2-2 4-2";
  identity.n_params = count;
  identity.n_presets = n_presets;
  identity.latency = 0;
  identity.tail = 0;
  identity.is_instrument = false;
  return identity;
}

std::unique_ptr<IPlugBase> create_dravelin_values()
{
  return std::make_unique<DravelinValues>();
}

DravelinValues::DravelinValues()
  : IPlugBase(dravelin_identity())
{
  for(int index = 0; index < count; ++index)
  {
    const Param& p = DravelinParams::params[static_cast<size_t>(index)];
    if(p.kind == Kind::toggle)
      get_param(index)->init_bool(p.name.c_str(), p.default_value != 0);
    else
      get_param(index)->init_double(p.name.c_str(), p.default_value, p.minimum, p.maximum, p.step, p.unit, p.shape);
  }

  // Runs this class's make_graphics even while a Dravelin is being built, since its constructor
  // body has not started yet.
  attach_graphics(make_graphics());

  for(const DravelinParams::Preset& preset : DravelinParams::presets)
  {
    // A full set of values by index: a preset overriding only dry_wet_mix still carries the
    // defaults of the other 23 parameters.
    const std::array<double, count> values = preset_values(preset);
    make_preset(preset.name, {values.begin(), values.end()});
  }
}

void DravelinValues::process_block(const double* const*, double* const* outputs, int frames)
{
  for(int channel = 0; channel < n_out_channels(); ++channel)
    std::fill_n(outputs[channel], std::max(frames, 0), 0.0);
}

std::unique_ptr<IGraphics> DravelinValues::make_graphics()
{
  return DravelinEditor::build(*this, get_module_handle());
}

std::optional<bool> DravelinValues::is_param_grayed(int index) const
{
  // While linked, section 2 follows section 1's gain: its own times, curve and makeup have no effect.
  const SectionPlace place = section_place(index);
  // For attack_ch2, index 14, the place is section 1, setting 1. Globals have section -1 and leave
  // here too.
  if(place.section != 1)
    return std::nullopt;
  switch(place.setting)
  {
  case attack:
  case release:
  case threshold:
  case ratio:
  case softness:
  case makeup:
    return is_on(link_channels);
  // Section 2's RMS lands here: linked detection still sums both power estimates.
  default:
    return std::nullopt;
  }
}
