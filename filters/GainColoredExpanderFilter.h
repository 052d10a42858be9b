#pragma once

#include <atomic>
#include <cstdint>

#include "filters/GainFilter.h"

namespace Sonel
{
  /// Downward expander curve with a soft knee and a bell-shaped "color" term at the threshold:
  /// with y = −10 log10(u), gain = 10^((ratio − 1) × ((√(softness + y²) + y) / −40))
  ///                               + color × exp(−(quality × y²)), and 0 at u = 0.
  /// The constructor fills the table on the calling thread.
  template<typename DataType>
  class GainColoredExpanderFilter : public GainFilter<DataType>
  {
  public:
    GainColoredExpanderFilter(int nb_channels, uint32_t table_size, uint32_t table_precision);
    /// Waits for the last started refill, which calls compute_gain on this object.
    ~GainColoredExpanderFilter() override;

    /// Softness > 0; starts a refill.
    void set_softness(double softness);
    double get_softness() const;
    /// Any color; starts a refill.
    void set_color(double color);
    double get_color() const;
    /// Quality > 0; starts a refill.
    void set_quality(double quality);
    double get_quality() const;

    double compute_gain(double u) const override;
    void compute_gains_at(const double* u, double* gains, int count) const override;
    void compute_gains(const DataType* in, DataType* out, int64_t size, double inverse) const override;

  private:
    struct Settings
    {
      double ratio, softness, color, quality;
      /// The defaults' curve: exactly 1 at every finite positive level.
      bool flat() const;
    };
    Settings settings() const;
    static double curve(double u, const Settings& s);

    std::atomic<double> softness{0.0001};
    std::atomic<double> color{0.0};
    std::atomic<double> quality{0.0};
  };

  extern template class GainColoredExpanderFilter<float>;
  extern template class GainColoredExpanderFilter<double>;
}
