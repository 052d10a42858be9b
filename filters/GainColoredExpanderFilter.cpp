#include "filters/GainColoredExpanderFilter.h"

#include <cmath>
#include <stdexcept>

#include "core/Math.h"
namespace Sonel
{
  template<typename DataType>
  GainColoredExpanderFilter<DataType>::GainColoredExpanderFilter(int nb_channels, uint32_t table_size, uint32_t table_precision)
    : GainFilter<DataType>(nb_channels, table_size, table_precision)
  {
    this->recompute_gain_table();
  }

  template<typename DataType>
  GainColoredExpanderFilter<DataType>::~GainColoredExpanderFilter()
  {
    this->stop_refill_worker();
  }

  template<typename DataType>
  void GainColoredExpanderFilter<DataType>::set_softness(double softness)
  {
    if(!(softness > 0))
      throw std::out_of_range("Softness factor must be strictly positive value");
    this->softness.store(softness, std::memory_order_relaxed);
    this->request_table_recompute();
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::get_softness() const
  {
    return softness.load(std::memory_order_relaxed);
  }

  template<typename DataType>
  void GainColoredExpanderFilter<DataType>::set_color(double color)
  {
    this->color.store(color, std::memory_order_relaxed);
    this->request_table_recompute();
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::get_color() const
  {
    return color.load(std::memory_order_relaxed);
  }

  template<typename DataType>
  void GainColoredExpanderFilter<DataType>::set_quality(double quality)
  {
    if(!(quality > 0))
      throw std::out_of_range("Quality factor must be a strictly positive value");
    this->quality.store(quality, std::memory_order_relaxed);
    this->request_table_recompute();
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::get_quality() const
  {
    return quality.load(std::memory_order_relaxed);
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::compute_gain(double u) const
  {
    if(u == 0)
      return 0;
    const double ratio = this->ratio.load(std::memory_order_relaxed);
    const double softness = this->softness.load(std::memory_order_relaxed);
    const double color = this->color.load(std::memory_order_relaxed);
    const double quality = this->quality.load(std::memory_order_relaxed);

    const double y = Sonel::Math::log10(u) * -10;
    const double y2 = y * y;
    const double knee = std::sqrt(softness + y2);
    const double e = (ratio - 1) * ((knee + y) / -40);
    const double b = Sonel::Math::exp10(e);
    const double c = Sonel::Math::exp(-(quality * y2));
    return b + color * c;
  }

  template class GainColoredExpanderFilter<float>;
  template class GainColoredExpanderFilter<double>;
}
