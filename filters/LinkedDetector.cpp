/*
 * Steps two power recursions, their sum, one gain curve and one smoother together, a sample of all
 * five at a time. connected() compares the filters' wiring with the one the loop assumes;
 * compute_fused() then gathers their prepared arrays, recursions and curve table into one Linked
 * and runs it over the block. Doubles go through the pairs or the wide form as `wide` says, floats
 * through a plain loop here.
 */
#include "filters/LinkedDetector.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/WideForms.h"
#include "filters/DetectorLoops.h"

namespace Sonel
{
  namespace DetectorLoops
  {
    // The same run_linked as behind run_linked_wide, built with this file's instruction set, so it
    // also serves processors without AVX2.
    void run_linked_pairs(Linked<double>& l, int64_t size, const Refill& refill, bool stored)
    {
      run_linked(l, size, refill, stored);
    }
  }

  template<typename DataType>
  LinkedDetector<DataType>::LinkedDetector(PowerFilter<DataType>& power1, PowerFilter<DataType>& power2,
                                           SumFilter<DataType>& sum, GainFilter<DataType>& curve,
                                           AttackReleaseFilter<DataType>& smoother)
    : power1(power1), power2(power2), sum(sum), curve(curve), smoother(smoother),
      all{&power1, &power2, &sum, &curve, &smoother}, wide(wide_forms())
  {
  }

  template<typename DataType>
  bool LinkedDetector<DataType>::connected() const
  {
    for(const BaseFilter* member : all)
    {
      // One channel per member: a power filter of two channels is refused here. The sum alone has
      // two inputs, which also makes ports 0 and 1 below valid to ask for.
      if(member->get_nb_output_ports() != 1 || member->get_nb_input_ports() != (member == &sum ? 2 : 1))
        return false;
    }
    using Source = std::pair<BaseFilter*, int32_t>;
    // The order at the sum counts: power2 on port 0 and power1 on port 1 is refused.
    return sum.get_connection(0) == Source{&power1, 0} && sum.get_connection(1) == Source{&power2, 0} &&
           curve.get_connection(0) == Source{&sum, 0} && smoother.get_connection(0) == Source{&curve, 0};
  }

  // `kept` has one bit per member in the order of `all`: 0b10000, the smoother alone, leaves
  // `stored` false, while 0b00100, the sum, makes it true.
  template<typename DataType>
  bool LinkedDetector<DataType>::compute_fused(int64_t size, uint32_t kept)
  {
    // The powers, their sum and the curve's gains (members 0 to 3) that the smoother alone reads.
    const bool stored = (kept & 0b01111) != 0;
    const auto table = curve.begin_table_lookup();
    // Returns before any sample is computed, and with no lookup begun there is none to end.
    if(!table && !std::is_same_v<DataType, double>)
      return false;
    // Fills Linked's table field when there is no table. Only doubles get past the check above in
    // that state, and their curve then goes through `direct`.
    const typename GainFilter<DataType>::TableLookup none{nullptr, {0, 0, 0, 0}};
    DetectorLoops::Linked<DataType> l{power1.get_input_array(0),
                                      power2.get_input_array(0),
                                      power1.prepared_block().outputs[0],
                                      power2.prepared_block().outputs[0],
                                      sum.prepared_block().outputs[0],
                                      curve.prepared_block().outputs[0],
                                      smoother.prepared_block().outputs[0],
                                      power1.recursion(0),
                                      power2.recursion(0),
                                      table ? *table : none,
                                      smoother.smoothing(0)};
    if constexpr(std::is_same_v<DataType, double>)
    {
      // A refilling curve takes its direct path between the recursions, as its own block would.
      const DetectorLoops::DirectPaths direct{{table ? nullptr : &curve, nullptr}};
      // `refill` points at the local `direct`, so neither may be used after this call's loop has
      // returned.
      const DetectorLoops::Refill refill{&DetectorLoops::DirectPaths::run, &direct};
      if(wide)
        DetectorLoops::run_linked_wide(l, size, refill, stored);
      else
        DetectorLoops::run_linked_pairs(l, size, refill, stored);
    }
    else
    {
      // Samples must go in ascending order, since each power depends on the one before it.
      for(int64_t i = 0; i < size; ++i)
        l.step(i);
    }
    // Pairs with begin_table_lookup, after the last use of the table in `l`.
    if(table)
      curve.end_table_lookup();
    return true;
  }

  template class LinkedDetector<float>;
  template class LinkedDetector<double>;
}
