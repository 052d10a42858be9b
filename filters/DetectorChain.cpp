/*
 * Runs three filters as one per-sample loop: connected() checks the wiring, and compute_fused
 * borrows the curve's table for the length of the block.
 */
#include "filters/DetectorChain.h"

#include "filters/DetectorLoops.h"

namespace Sonel
{
  template<typename DataType>
  DetectorChain<DataType>::DetectorChain(PowerFilter<DataType>& power, GainFilter<DataType>& curve,
                                         AttackReleaseFilter<DataType>& smoother)
    : power(power), curve(curve), smoother(smoother), chain{&power, &curve, &smoother}
  {
  }

  template<typename DataType>
  bool DetectorChain<DataType>::connected() const
  {
    for(const BaseFilter* member : chain)
    {
      // The loop uses only port 0 of each member, so further channels would be left uncomputed.
      if(member->get_nb_input_ports() != 1 || member->get_nb_output_ports() != 1)
        return false;
    }
    return is_chain(chain);
  }

  template<typename DataType>
  bool DetectorChain<DataType>::compute_fused(int64_t size, uint32_t)
  {
    // Without a table it returns before writing any output.
    const auto table = curve.begin_table_lookup();
    if(!table)
      return false;
    DetectorLoops::Section<DataType> lane = DetectorLoops::section(*this, *table);
    for(int64_t i = 0; i < size; ++i)
      lane.step(i);
    // Ends the lookup only after the last table read.
    curve.end_table_lookup();
    return true;
  }

  template class DetectorChain<float>;
  template class DetectorChain<double>;
}
