/*
 * Computes two detector chains together over a block instead of running their six filters in turn.
 * compute_fused asks both curves for their tables, builds a section per chain, runs both and ends
 * the lookups. Doubles also run while a curve refills; floats need both tables.
 */
#include "filters/DetectorPair.h"

#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/WideForms.h"
#include "filters/DetectorLoops.h"

namespace Sonel
{
  namespace DetectorLoops
  {
    void run_pairs(Section<double>& a, Section<double>& b, int64_t size, const Refill& refill, bool stored)
    {
      run(a, b, size, refill, stored);
    }
  }

  // The order in all numbers the members, and compute_fused tests kept by those bits: powers 0 and
  // 3, curves 1 and 4, smoothers 2 and 5.
  template<typename DataType>
  DetectorPair<DataType>::DetectorPair(DetectorChain<DataType>& first, DetectorChain<DataType>& second)
    : first(first), second(second),
      all{&first.power, &first.curve, &first.smoother, &second.power, &second.curve, &second.smoother},
      wide(wide_forms())
  {
  }

  template<typename DataType>
  bool DetectorPair<DataType>::connected() const
  {
    return first.connected() && second.connected();
  }

  template<typename DataType>
  bool DetectorPair<DataType>::compute_fused(int64_t size, uint32_t kept)
  {
    // The powers and the curves' gains (members 0, 1, 3 and 4) that the smoothers alone read.
    const bool stored = (kept & 0b011011) != 0;
    const auto first_table = first.curve.begin_table_lookup();
    const auto second_table = second.curve.begin_table_lookup();
    // For doubles this stays true; for floats one missing table makes it false, and then no sample
    // has been computed.
    bool fused = true;
    if constexpr(std::is_same_v<DataType, double>)
    {
      // A refilling curve takes its direct path between the paired recursions, as its own block would.
      const typename GainFilter<double>::TableLookup none{nullptr, {0, 0, 0, 0}};
      DetectorLoops::Section<double> a = DetectorLoops::section(first, first_table ? *first_table : none);
      DetectorLoops::Section<double> b = DetectorLoops::section(second, second_table ? *second_table : none);
      // Null marks a curve that has its table: with only the second refilling, the entries are
      // null and &second.curve.
      const DetectorLoops::DirectPaths direct{{first_table ? nullptr : &first.curve, second_table ? nullptr : &second.curve}};
      const DetectorLoops::Refill refill{&DetectorLoops::DirectPaths::run, &direct};
      if(wide)
        DetectorLoops::run_wide(a, b, size, refill, stored);
      else
        DetectorLoops::run_pairs(a, b, size, refill, stored);
    }
    else if(first_table && second_table)
    {
      DetectorLoops::Section<DataType> a = DetectorLoops::section(first, *first_table);
      DetectorLoops::Section<DataType> b = DetectorLoops::section(second, *second_table);
      for(int64_t i = 0; i < size; ++i)
      {
        a.step(i);
        b.step(i);
      }
    }
    else
      fused = false;
    // Only a lookup that began is ended, even if nothing was computed: a refill pass waits while
    // the table is in use.
    if(second_table)
      second.curve.end_table_lookup();
    if(first_table)
      first.curve.end_table_lookup();
    return fused;
  }

  template class DetectorPair<float>;
  template class DetectorPair<double>;
}
