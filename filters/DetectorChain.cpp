#include "filters/DetectorChain.h"

#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/WideForms.h"
#include "filters/DetectorPair.h"

namespace Sonel
{
  namespace
  {
    template<typename DataType>
    using Section = DetectorPair::Section<DataType>;

    /// A section's arrays and steps for this block, reading `table` (null: its curve refills).
    template<typename DataType>
    Section<DataType> section(PowerFilter<DataType>& power, GainFilter<DataType>& curve,
                              AttackReleaseFilter<DataType>& smoother, const typename GainFilter<DataType>::TableLookup& table)
    {
      return {power.get_input_array(0),
              power.prepared_block().outputs[0],
              curve.prepared_block().outputs[0],
              smoother.prepared_block().outputs[0],
              power.recursion(0),
              table,
              smoother.smoothing(0)};
    }

    /// The direct path of both refilling curves (a null one is on its table) over a stretch.
    struct Refilling
    {
      GainFilter<double>* curves[2];

      static void run(const void* context, int64_t start, int64_t frames)
      {
        for(GainFilter<double>* curve : static_cast<const Refilling*>(context)->curves)
        {
          if(curve != nullptr)
            curve->compute_gains(curve->get_input_array(0) + start, curve->prepared_block().outputs[0] + start,
                                 frames, curve->get_threshold_inverse());
        }
      }
    };
  }

  namespace DetectorPair
  {
    void run_pairs(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill)
    {
      run(a, b, size, refill);
    }
  }

  template<typename DataType>
  DetectorChain<DataType>::DetectorChain(PowerFilter<DataType>& power, GainFilter<DataType>& curve,
                                         AttackReleaseFilter<DataType>& smoother)
    : power(power), curve(curve), smoother(smoother), chain{&power, &curve, &smoother}, wide(wide_forms())
  {
  }

  template<typename DataType>
  bool DetectorChain<DataType>::single_channel() const
  {
    return power.get_nb_input_ports() == 1 && curve.get_nb_input_ports() == 1 && smoother.get_nb_input_ports() == 1 &&
           power.get_nb_output_ports() == 1 && curve.get_nb_output_ports() == 1 && smoother.get_nb_output_ports() == 1;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::compute_fused(int64_t size)
  {
    if(!single_channel())
      return false;
    const auto table = curve.begin_table_lookup();
    if(!table)
      return false;
    Section<DataType> lane = section(power, curve, smoother, *table);
    for(int64_t i = 0; i < size; ++i)
      lane.step(i);
    curve.end_table_lookup();
    return true;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::compute_fused_with(FusedChain& other, int64_t size)
  {
    auto& twin = static_cast<DetectorChain&>(other);
    if(!single_channel() || !twin.single_channel())
      return false;
    const auto table = curve.begin_table_lookup();
    const auto twin_table = twin.curve.begin_table_lookup();
    bool fused = true;
    if constexpr(std::is_same_v<DataType, double>)
    {
      // A refilling curve takes its direct path between the paired recursions, as its own block would.
      const typename GainFilter<double>::TableLookup none{nullptr, {0, 0, 0, 0}};
      Section<double> first = section(power, curve, smoother, table ? *table : none);
      Section<double> second = section(twin.power, twin.curve, twin.smoother, twin_table ? *twin_table : none);
      const Refilling refilling{{table ? nullptr : &curve, twin_table ? nullptr : &twin.curve}};
      const DetectorPair::Refill refill{&Refilling::run, &refilling};
      if(wide)
        DetectorPair::run_wide(first, second, size, refill);
      else
        DetectorPair::run_pairs(first, second, size, refill);
    }
    else if(table && twin_table)
    {
      Section<DataType> first = section(power, curve, smoother, *table);
      Section<DataType> second = section(twin.power, twin.curve, twin.smoother, *twin_table);
      for(int64_t i = 0; i < size; ++i)
      {
        first.step(i);
        second.step(i);
      }
    }
    else
      fused = false;
    if(twin_table)
      twin.curve.end_table_lookup();
    if(table)
      curve.end_table_lookup();
    return fused;
  }

  template<typename DataType>
  bool DetectorChain<DataType>::pairs_with(const FusedChain& twin) const
  {
    const auto* other = dynamic_cast<const DetectorChain*>(&twin);
    return other != nullptr && other != this;
  }

  template class DetectorChain<float>;
  template class DetectorChain<double>;
}
