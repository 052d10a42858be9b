#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/InPointerFilter.h"
#include "core/OutPointerFilter.h"
#include "core/PipelineGlobalSinkFilter.h"
#include "filters/ApplyGainFilter.h"
#include "filters/AttackReleaseFilter.h"
#include "filters/DetectorChain.h"
#include "filters/DetectorPair.h"
#include "filters/GainMixGroup.h"
#include "filters/LinkedDetector.h"
#include "filters/MiddleSideGroup.h"
#include "filters/MiddleSideScaleGroup.h"
#include "filters/DryWetFilter.h"
#include "filters/GainColoredExpanderFilter.h"
#include "filters/MiddleSideFilter.h"
#include "filters/PowerFilter.h"
#include "filters/SumFilter.h"
#include "filters/VolumeFilter.h"
#include "plugin/DravelinParams.h"
#include "plugin/DravelinValues.h"

/// Creates the plug-in for a host wrapper, which knows it only as an IPlugBase.
std::unique_ptr<IPlugBase> create_dravelin();

/// The stereo side-chain expander: two sections (left/right or middle/side), each estimating the
/// power of its detection signal, turning it into a gain through the expander curve, smoothing the
/// gain and applying it with makeup; a dry/wet mix with the untouched input ends the chain.
/// Four switches (middle/side, link, enable 1, enable 2) rewire the graph.
class Dravelin final : public DravelinValues
{
public:
  Dravelin();
  ~Dravelin() override;

  void reset() override;
  void on_param_change(int index) override;
  /// inputs: main left, main right, side-chain left, side-chain right; outputs: left, right.
  void process_block(const double* const* inputs, double* const* outputs, int frames) override;
  const double* const* process_block_lending(const double* const* inputs, double* const* outputs, int frames) override;
  void set_inputs_finite_floats(bool finite) override;
  /// The side-chain channels are read only while the side-chain switch is on.
  uint64_t read_inputs() const override { return use_sidechain ? 0b1111 : 0b0011; }

  /// Blocks until both gain curves have refilled their tables.
  void wait_for_gain_tables();

private:
  friend struct DravelinTestAccess;

  /// Bits naming the four topology switches in the connection rules.
  enum Switch : unsigned { switch_m = 1, switch_l = 2, switch_e1 = 4, switch_e2 = 8, all_switches = 15 };

  /// get_sample_rate(), or the graph's current rate while the host's one is unusable.
  double usable_sample_rate() const;
  /// Re-makes every switch-dependent connection whose rule names one of `switches`.
  void remake_connections(unsigned switches);

  /// What a change of each parameter does to the graph (Dravelin.cpp).
  struct ParamActions;

  Sonel::InPointerFilter<double> main_left_in{nullptr, 1, 0, false};
  Sonel::InPointerFilter<double> main_right_in{nullptr, 1, 0, false};
  Sonel::InPointerFilter<double> detect_left_in{nullptr, 1, 0, false};
  Sonel::InPointerFilter<double> detect_right_in{nullptr, 1, 0, false};
  Sonel::MiddleSideFilter<double> main_ms;
  Sonel::MiddleSideFilter<double> detect_ms;
  Sonel::VolumeFilter<double> ms_scale{4};
  Sonel::PowerFilter<double> power1{1};
  Sonel::PowerFilter<double> power2{1};
  Sonel::SumFilter<double> power_sum;
  Sonel::AttackReleaseFilter<double> smoother1{1};
  Sonel::AttackReleaseFilter<double> smoother2{1};
  Sonel::GainColoredExpanderFilter<double> gain_curve1{1, 131072, 1024};
  Sonel::GainColoredExpanderFilter<double> gain_curve2{1, 131072, 1024};
  Sonel::ApplyGainFilter<double> apply_gain{2};
  Sonel::VolumeFilter<double> makeup1{1};
  Sonel::VolumeFilter<double> makeup2{1};
  Sonel::MiddleSideFilter<double> inverse_ms;
  Sonel::VolumeFilter<double> inverse_ms_scale{2};
  Sonel::DryWetFilter<double> dry_wet{2};
  // Both sections' detectors in one loop, whenever the switches leave them whole.
  Sonel::DetectorChain<double> detector1{power1, gain_curve1, smoother1};
  Sonel::DetectorChain<double> detector2{power2, gain_curve2, smoother2};
  Sonel::DetectorPair<double> detectors{detector1, detector2};
  // Linked, both power estimates, their sum and section 1's curve and smoother in one loop.
  Sonel::LinkedDetector<double> linked_detector{power1, power2, power_sum, gain_curve1, smoother1};
  // The gain, makeups (and the way back from middle/side) and mix in one loop, with both sections enabled.
  Sonel::GainMixGroup<double> gain_stage{apply_gain, makeup1, makeup2, dry_wet};
  Sonel::GainMixGroup<double> middle_side_gain_stage{apply_gain, makeup1, makeup2, inverse_ms, inverse_ms_scale, dry_wet};
  // The way into middle/side of the audio and the detection in one loop.
  Sonel::MiddleSideScaleGroup<double> middle_side_way_in{main_ms, detect_ms, ms_scale};
  // In middle/side with both sections enabled, the three above as one group: the gain stage computes the
  // audio's middle and side itself.
  Sonel::MiddleSideGroup middle_side_whole{middle_side_way_in, detectors, middle_side_gain_stage};
  Sonel::OutPointerFilter<double> out_left{nullptr, 1, 0, false};
  Sonel::OutPointerFilter<double> out_right{nullptr, 1, 0, false};
  Sonel::PipelineGlobalSinkFilter sink;

  struct NamedFilter
  {
    const char* name;
    Sonel::BaseFilter* filter;
  };
  /// Every filter of the graph, in member order: what a new rate reaches, and what the tests walk.
  const std::array<NamedFilter, 23> graph_filters{{
    {"main_left_in", &main_left_in}, {"main_right_in", &main_right_in}, {"detect_left_in", &detect_left_in},
    {"detect_right_in", &detect_right_in}, {"main_ms", &main_ms}, {"detect_ms", &detect_ms}, {"ms_scale", &ms_scale},
    {"power1", &power1}, {"power2", &power2}, {"power_sum", &power_sum}, {"smoother1", &smoother1},
    {"smoother2", &smoother2}, {"gain_curve1", &gain_curve1}, {"gain_curve2", &gain_curve2},
    {"apply_gain", &apply_gain}, {"makeup1", &makeup1}, {"makeup2", &makeup2}, {"inverse_ms", &inverse_ms},
    {"inverse_ms_scale", &inverse_ms_scale}, {"dry_wet", &dry_wet}, {"out_left", &out_left},
    {"out_right", &out_right}, {"sink", &sink},
  }};

  bool use_sidechain = false;
  /// The mixer's arrays as the output endpoints read them in the last lending block.
  std::array<const double*, 2> lent_outputs{};

  /// One cycle of the graph, the output endpoints writing into `outputs` (null: nowhere).
  void run_block(const double* const* inputs, double* const* outputs, int frames);
};
