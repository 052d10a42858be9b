#include "plugin/Dravelin.h"

#include <cmath>
#include <vector>

#include "core/Math.h"
#include "plugin/ScopedFlushDenormals.h"

using namespace DravelinParams;

namespace
{

  /// exp(-1 / (T * fs)) for a time in milliseconds, as the reset computes it with the integral rate.
  double factor_at_rate(double milliseconds, int32_t rate)
  {
    // This is the share kept per sample: 10 ms at 44100 Hz gives exp(-1000 / 441000), about
    // 0.99773.
    return Sonel::Math::exp(-1000 / (milliseconds * rate));
  }

  double memory_factor_at_rate(double milliseconds, int32_t rate)
  {
    // Section 1's RMS time goes down to 0, which means no memory and must not reach the division.
    return milliseconds == 0 ? 0.0 : factor_at_rate(milliseconds, rate);
  }
}

std::unique_ptr<IPlugBase> create_dravelin()
{
  return std::make_unique<Dravelin>();
}

Dravelin::Dravelin()
{
  const double sqrt_half = std::sqrt(0.5);
  ms_scale.set_volume(sqrt_half);
  inverse_ms_scale.set_volume(sqrt_half);

  sink.add_filter(out_left);
  sink.add_filter(out_right);
  sink.add_fused_group(middle_side_whole);
  sink.add_fused_group(detectors);
  sink.add_fused_group(linked_detector);
  sink.add_fused_group(gain_stage);
  sink.add_fused_group(middle_side_gain_stage);
  sink.add_fused_group(middle_side_way_in);

  // Fixed connections; the switch-dependent ones follow the switches' defaults.
  main_ms.set_input_port(0, main_left_in, 0);
  main_ms.set_input_port(1, main_right_in, 0);
  detect_ms.set_input_port(0, detect_left_in, 0);
  detect_ms.set_input_port(1, detect_right_in, 0);
  ms_scale.set_input_port(0, main_ms, 0);
  ms_scale.set_input_port(1, main_ms, 1);
  ms_scale.set_input_port(2, detect_ms, 0);
  ms_scale.set_input_port(3, detect_ms, 1);
  power_sum.set_input_port(0, power1, 0);
  power_sum.set_input_port(1, power2, 0);
  gain_curve2.set_input_port(0, power2, 0);
  smoother1.set_input_port(0, gain_curve1, 0);
  smoother2.set_input_port(0, gain_curve2, 0);
  apply_gain.set_input_port(0, smoother1, 0);
  makeup1.set_input_port(0, apply_gain, 0);
  makeup2.set_input_port(0, apply_gain, 1);
  inverse_ms_scale.set_input_port(0, inverse_ms, 0);
  inverse_ms_scale.set_input_port(1, inverse_ms, 1);
  dry_wet.set_input_port(1, main_left_in, 0);
  dry_wet.set_input_port(3, main_right_in, 0);
  out_left.set_input_port(0, dry_wet, 0);
  out_right.set_input_port(0, dry_wet, 1);
  remake_connections(all_switches);

  power1.set_memory(0);
  power2.set_memory(0);

  reset();
}

Dravelin::~Dravelin() = default;

// Reconnects each input whose rule shares a bit with the given switches. It reads the switches'
// current positions, so a parameter must already hold its new value. Turning channel 1 off outside
// middle/side mode, for example, moves dry_wet port 0 from makeup1 to main_left_in.
void Dravelin::remake_connections(unsigned switches)
{
  struct Source
  {
    Sonel::BaseFilter* filter;
    int32_t port;
  };
  const auto when = [](bool condition, Source yes, Source no) { return condition ? yes : no; };
  const auto remake = [switches](unsigned rule, Sonel::BaseFilter& input, int32_t port, Source source) {
    if((rule & switches) != 0)
      input.set_input_port(port, source.filter, source.port);
  };

  const bool m = is_on(middle_side);
  const bool l = is_on(link_channels);
  const bool e1 = is_on(enable_ch1);
  const bool e2 = is_on(enable_ch2);
  // inverse_ms is computed only in middle/side mode, so turning that mode on brings it up to date.
  const unsigned m_on = m ? static_cast<unsigned>(switch_m) : 0u;

  //     rule                 input               source
  remake(switch_m,             power1, 0,          when(m, {&ms_scale, 2}, {&detect_left_in, 0}));
  remake(switch_m,             power2, 0,          when(m, {&ms_scale, 3}, {&detect_right_in, 0}));
  remake(switch_m,             apply_gain, 1,      when(m, {&ms_scale, 0}, {&main_left_in, 0}));
  remake(switch_m,             apply_gain, 3,      when(m, {&ms_scale, 1}, {&main_right_in, 0}));
  // When linked, one gain drives both channels: the first curve reads the summed power, and
  // smoother1 feeds ports 0 and 2 of apply_gain. The second curve stays wired to power2 but its
  // result is not applied.
  remake(switch_l,             gain_curve1, 0,     when(l, {&power_sum, 0}, {&power1, 0}));
  remake(switch_l,             apply_gain, 2,      when(l, {&smoother1, 0}, {&smoother2, 0}));
  // A disabled section hands its scaled but otherwise unprocessed half to the decoder, so the
  // other half can still be compressed.
  remake(switch_e1 | m_on,     inverse_ms, 0,      when(e1, {&makeup1, 0}, {&ms_scale, 0}));
  remake(switch_e2 | m_on,     inverse_ms, 1,      when(e2, {&makeup2, 0}, {&ms_scale, 1}));
  remake(switch_m | switch_e1, dry_wet, 0,
         when(m, {&inverse_ms_scale, 0}, when(e1, {&makeup1, 0}, {&main_left_in, 0})));
  remake(switch_m | switch_e2, dry_wet, 2,
         when(m, {&inverse_ms_scale, 1}, when(e2, {&makeup2, 0}, {&main_right_in, 0})));
}

double Dravelin::usable_sample_rate() const
{
  // A rate no filter can run at (zero, negative, not a number, beyond 32 bits) is a host's
  // mistake; the graph stays at the rate it has rather than stop or take non-finite factors.
  const double fs = get_sample_rate();
  // NaN fails both comparisons and so falls through. The upper limit is 2^31, which keeps the cast
  // to int32_t in reset within range.
  if(fs >= 1 && fs < 2147483648.0)
    return fs;
  const int32_t current = sink.get_input_sampling_rate();
  return current > 0 ? current : 44100;
}

void Dravelin::reset()
{
  Guard guard(get_lock());
  const int32_t rate = static_cast<int32_t>(usable_sample_rate());
  if(rate != sink.get_input_sampling_rate())
  {
    for(const auto& [name, filter] : graph_filters)
    {
      filter->set_input_sampling_rate(rate);
      filter->set_output_sampling_rate(rate);
    }
    const auto value = [this](int index) { return get_param(index)->get(); };
    power1.set_memory(memory_factor_at_rate(value(rms_ch1), rate));
    power2.set_memory(memory_factor_at_rate(value(rms_ch2), rate));
    smoother1.set_attack(factor_at_rate(value(attack_ch1), rate));
    smoother1.set_release(factor_at_rate(value(release_ch1), rate));
    smoother2.set_attack(factor_at_rate(value(attack_ch2), rate));
    smoother2.set_release(factor_at_rate(value(release_ch2), rate));
  }
  // Dropping the one-sample histories restarts the power estimates and the smoothed gains at 0.
  power1.reconfigure();
  power2.reconfigure();
  smoother1.reconfigure();
  smoother2.reconfigure();
  // Every filter's arrays for the host's longest block, whatever the switches: no block allocates, the
  // first after a switch or a state load brings a filter in included.
  for(const auto& [name, filter] : graph_filters)
    filter->reserve_block(get_block_size());
}

struct Dravelin::ParamActions
{
  struct GlobalAction
  {
    Index index;
    void (*apply)(Dravelin& plug, double value);
  };
  static constexpr GlobalAction globals[] = {
    {middle_side, [](Dravelin& plug, double) { plug.remake_connections(switch_m); }},
    {link_channels,
     [](Dravelin& plug, double) {
       const bool linked = plug.is_on(link_channels);
       plug.remake_connections(switch_l);
       plug.makeup2.set_volume_db(plug.get_param(linked ? makeup_ch1 : makeup_ch2)->get());
     }},
    {enable_ch1, [](Dravelin& plug, double) { plug.remake_connections(switch_e1); }},
    {enable_ch2, [](Dravelin& plug, double) { plug.remake_connections(switch_e2); }},
    {sidechain, [](Dravelin& plug, double value) { plug.use_sidechain = value >= 0.5; }},
    {dry_wet_mix, [](Dravelin& plug, double value) { plug.dry_wet.set_dry(value); }},
  };

  /// One section's number and filters, and the rate its times are converted at.
  struct Section
  {
    int number;
    Sonel::PowerFilter<double>& power;
    Sonel::AttackReleaseFilter<double>& smoother;
    Sonel::GainColoredExpanderFilter<double>& gain_curve;
    double fs;
  };
  struct SectionAction
  {
    DravelinParams::SectionSetting setting;
    void (*apply)(Dravelin& plug, const Section& section, double value);
  };
  static constexpr SectionAction section_settings[section_size] = {
    {rms,
     [](Dravelin&, const Section& s, double value) {
       s.power.set_memory(value == 0 ? 0.0 : Sonel::Math::exp(-1000 / (s.fs * value)));
     }},
    {attack,
     [](Dravelin&, const Section& s, double value) {
       s.smoother.set_attack(Sonel::Math::exp(-1 / (value * 0.001 * s.fs)));
     }},
    {release,
     [](Dravelin&, const Section& s, double value) {
       s.smoother.set_release(Sonel::Math::exp(-1 / (value * 0.001 * s.fs)));
     }},
    {threshold,
     [](Dravelin&, const Section& s, double value) { s.gain_curve.set_threshold(Sonel::Math::exp10(value / 10)); }},
    {ratio, [](Dravelin&, const Section& s, double value) { s.gain_curve.set_ratio(value); }},
    {softness, [](Dravelin&, const Section& s, double value) { s.gain_curve.set_softness(Sonel::Math::exp10(value)); }},
    {color, [](Dravelin&, const Section& s, double value) { s.gain_curve.set_color(value); }},
    {quality, [](Dravelin&, const Section& s, double value) { s.gain_curve.set_quality(value); }},
    {makeup,
     [](Dravelin& plug, const Section& s, double value) {
       // While linked, section 2 follows section 1's makeup and its own waits for the link to go.
       if(s.number == 0)
       {
         plug.makeup1.set_volume_db(value);
         if(plug.is_on(link_channels))
           plug.makeup2.set_volume_db(value);
       }
       else if(!plug.is_on(link_channels))
         plug.makeup2.set_volume_db(value);
     }},
  };

  /// Each section setting at its offset, and every index either global or in a section.
  static constexpr bool complete()
  {
    for(int setting = 0; setting < section_size; ++setting)
    {
      if(section_settings[setting].setting != setting)
        return false;
    }
    for(const GlobalAction& global : globals)
    {
      if(section_place(global.index).section >= 0)
        return false;
    }
    return std::size(globals) + n_sections * section_size == count;
  }
};

void Dravelin::on_param_change(int index)
{
  static_assert(ParamActions::complete(), "one action per global parameter and per section setting, in order");
  if(index < 0 || index >= count)
    return;
  Guard guard(get_lock());
  const double value = get_param(index)->get();
  if(const SectionPlace place = section_place(index); place.section >= 0)
  {
    const int s = place.section;
    const ParamActions::Section section{s, s == 0 ? power1 : power2, s == 0 ? smoother1 : smoother2,
                                        s == 0 ? gain_curve1 : gain_curve2, usable_sample_rate()};
    ParamActions::section_settings[place.setting].apply(*this, section, value);
    return;
  }
  for(const ParamActions::GlobalAction& global : ParamActions::globals)
  {
    if(global.index == index)
      global.apply(*this, value);
  }
}

// Holds the lock while it blocks, so parameter changes wait until both tables are ready.
void Dravelin::wait_for_gain_tables()
{
  Guard guard(get_lock());
  gain_curve1.wait_for_table();
  gain_curve2.wait_for_table();
}

void Dravelin::process_block(const double* const* inputs, double* const* outputs, int frames)
{
  run_block(inputs, outputs, frames);
}

void Dravelin::set_inputs_finite_floats(bool finite)
{
  // Finite 32-bit inputs keep every sample of the graph below 2^130: the curve's gains stay below 2
  // (color within a half), the makeups below 100, the mix within [0, 1], the middle/side sums below
  // twice an input. The gain stages then need not saturate.
  gain_stage.set_bounded(finite);
  middle_side_gain_stage.set_bounded(finite);
  middle_side_way_in.set_bounded(finite);
}

const double* const* Dravelin::process_block_lending(const double* const* inputs, double* const* outputs, int frames)
{
  if(frames <= 0)
    return outputs;
  // The endpoints copy nothing; the caller reads the mixer's arrays, which stay as they are until the
  // next cycle.
  run_block(inputs, nullptr, frames);
  // The array is a member because the caller uses the returned pointer after this function ends; a
  // local one would be gone by then.
  lent_outputs = {out_left.get_input_array(0), out_right.get_input_array(0)};
  return lent_outputs.data();
}

void Dravelin::run_block(const double* const* inputs, double* const* outputs, int frames)
{
  // Offline renders must not depend on how fast a table refill runs.
  if(is_offline())
  {
    gain_curve1.wait_for_table();
    gain_curve2.wait_for_table();
  }
  const ScopedFlushDenormals flush_denormals;
  const int64_t n = frames > 0 ? frames : 0;
  // Each side falls back on its own: with channel 2 connected and channel 3 not, the left detector
  // reads inputs[2] and the right one inputs[1].
  detect_left_in.set_pointer(use_sidechain && is_in_channel_connected(2) ? inputs[2] : inputs[0], n);
  detect_right_in.set_pointer(use_sidechain && is_in_channel_connected(3) ? inputs[3] : inputs[1], n);
  main_left_in.set_pointer(inputs[0], n);
  // Null outputs, as the lending call passes, give the endpoints no buffer and a length of 0.
  out_left.set_pointer(outputs != nullptr ? outputs[0] : nullptr, outputs != nullptr ? n : 0);
  main_right_in.set_pointer(inputs[1], n);
  out_right.set_pointer(outputs != nullptr ? outputs[1] : nullptr, outputs != nullptr ? n : 0);
  // Must come last, since it pulls the block through the graph from the pointers set above.
  sink.process(n);
}
