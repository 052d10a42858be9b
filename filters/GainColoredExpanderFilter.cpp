#include "filters/GainColoredExpanderFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "core/Math.h"
#include "filters/ExpanderCurveLanes.h"
#include "filters/ExpanderCurveLanesBody.h"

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
  typename GainColoredExpanderFilter<DataType>::Settings GainColoredExpanderFilter<DataType>::settings() const
  {
    return {this->ratio.load(std::memory_order_relaxed), softness.load(std::memory_order_relaxed),
            color.load(std::memory_order_relaxed), quality.load(std::memory_order_relaxed)};
  }

  template<typename DataType>
  bool GainColoredExpanderFilter<DataType>::Settings::flat() const
  {
    return ratio == 1 && color == 0 && std::isfinite(softness) && std::isfinite(quality);
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::curve(double u, const Settings& s)
  {
    if(u == 0)
      return 0;
    // The flat curve (the defaults, filled at construction): 10^(0 × a finite exponent) plus 0 × a
    // finite bell is exactly 1 wherever the level is finite, with no logarithm to take.
    if(s.flat() && u > 0 && u <= std::numeric_limits<double>::max())
      return 1;
    const double y = Sonel::Math::log10(u) * -10;
    const double y2 = y * y;
    // A ratio of 1 makes the exponent 0 × a finite value, and 10^±0 is exactly 1.
    double b = 1;
    if(!(s.ratio == 1 && std::isfinite(s.softness + y2)))
      b = Sonel::Math::exp10(ExpanderCurveLanes::expander_exponent(y, y2, s.ratio, s.softness));
    // A color of 0 adds 0 × a finite bell: b itself.
    const double spread = s.quality * y2;
    if(s.color == 0 && std::isfinite(spread))
      return b;
    const double c = Sonel::Math::exp(-spread);
    return b + s.color * c;
  }

  template<typename DataType>
  double GainColoredExpanderFilter<DataType>::compute_gain(double u) const
  {
    return curve(u, settings());
  }

  template<typename DataType>
  void GainColoredExpanderFilter<DataType>::compute_gains_at(const double* u, double* gains, int count) const
  {
    namespace Lanes = Sonel::ExpanderCurveLanes;
    const Settings s = settings();
    int k = 0;
    // The flat curve is 1 without a logarithm; a non-finite color is left to the curve.
    if(!s.flat() && std::isfinite(s.color))
    {
      const Lanes::Shape shape{s.ratio, s.softness, s.color, s.quality, false, s.color != 0};
      const Lanes::Evaluation exact = Lanes::exact().widest;
      uint64_t kept[Lanes::chunk];
      while(count - k >= 4)
      {
        const int n = std::min(Lanes::chunk, count - k) & ~3;
        if(!exact(u + k, 1, gains + k, kept, n, shape)) [[unlikely]]
        {
          for(int lane = 0; lane < n; ++lane)
          {
            if(kept[lane] == 0)
              gains[k + lane] = curve(u[k + lane], s);
          }
        }
        k += n;
      }
    }
    for(; k < count; ++k)
      gains[k] = curve(u[k], s);
  }

  template<typename DataType>
  void GainColoredExpanderFilter<DataType>::compute_gains(const DataType* in, DataType* out, int64_t size,
                                                          double inverse) const
  {
    namespace Lanes = Sonel::ExpanderCurveLanes;
    const Settings s = settings();
    int64_t i = 0;
    // The flat curve takes no logarithm and stays on the plain loop, as does a non-finite color.
    if(!s.flat() && std::isfinite(s.color))
    {
      // The curve's shortcuts: b = 1 for a ratio of 1 (y^2 is finite for every normal input), and b
      // alone for a color of 0.
      const Lanes::Shape shape{s.ratio, s.softness, s.color, s.quality, s.ratio == 1 && std::isfinite(s.softness),
                               s.color != 0};
      const Lanes::Evaluation evaluate = Lanes::direct().widest;
      double u[Lanes::chunk], evaluated[Lanes::chunk];
      uint64_t kept[Lanes::chunk];
      while(size - i >= 4)
      {
        const int count = static_cast<int>(std::min<int64_t>(Lanes::chunk, size - i)) & ~3;
        // Doubles go straight from the input to the output, scaled on the way; floats are scaled first. The
        // lanes left to the curve are mended in the output.
        double* gain = evaluated;
        const double* x = u;
        double scale = 1;
        if constexpr(std::is_same_v<DataType, double>)
        {
          gain = out + i;
          x = in + i;
          scale = inverse;
        }
        else
        {
          for(int k = 0; k < count; ++k)
            u[k] = inverse * in[i + k];
        }
        // An input the table path cannot index (negative, infinite, NaN) is never kept, so the check waits
        // for a lane that is not.
        if(!evaluate(x, scale, gain, kept, count, shape)) [[unlikely]]
        {
          bool indexable = true;
          for(int k = 0; k < count; ++k)
          {
            u[k] = inverse * in[i + k];
            indexable = indexable && u[k] >= 0 && u[k] < std::numeric_limits<double>::infinity();
          }
          if(!indexable)
          {
            // Such a chunk is evaluated where the table path would look, every lane of it.
            for(int k = 0; k < count; ++k)
              u[k] = this->direct_input(in[i + k], inverse);
            evaluate(u, 1, gain, kept, count, shape);
          }
          for(int k = 0; k < count; ++k)
          {
            if(kept[k] == 0)
              gain[k] = curve(u[k], s);
          }
        }
        if constexpr(!std::is_same_v<DataType, double>)
        {
          for(int k = 0; k < count; ++k)
            out[i + k] = static_cast<DataType>(gain[k]);
        }
        i += count;
      }
    }
    for(; i < size; ++i)
      out[i] = static_cast<DataType>(curve(this->direct_input(in[i], inverse), s));
  }

  template class GainColoredExpanderFilter<float>;
  template class GainColoredExpanderFilter<double>;
}
