#include "core/PipelineGlobalSinkFilter.h"

#include <algorithm>
#include <stdexcept>

namespace Sonel
{
  PipelineGlobalSinkFilter::PipelineGlobalSinkFilter()
    : BaseFilter(0, 0)
  {
  }

  void PipelineGlobalSinkFilter::add_filter(BaseFilter& filter)
  {
    if(std::find(filters.begin(), filters.end(), &filter) == filters.end())
      filters.push_back(&filter);
  }

  int PipelineGlobalSinkFilter::get_sample_type() const
  {
    return 0;
  }

  void PipelineGlobalSinkFilter::gather_inputs(int64_t)
  {
  }

  void PipelineGlobalSinkFilter::ensure_output_buffers(int64_t)
  {
  }

  void PipelineGlobalSinkFilter::compute_block(int64_t size)
  {
    // Checked before any filter is marked: each request divides by the input rate.
    if(input_sampling_rate == 0)
      throw std::runtime_error("Input sampling rate is 0, must be non 0 to compute the size requested of the registered filters");
    for(BaseFilter* filter : filters)
      filter->mark_pending();
    for(BaseFilter* filter : filters)
    {
      const int32_t filter_rate = filter->get_output_sampling_rate();
      filter->process_once(filter_rate == input_sampling_rate
                               ? size
                               : static_cast<int64_t>(filter_rate) * size / input_sampling_rate);
    }
  }
}
