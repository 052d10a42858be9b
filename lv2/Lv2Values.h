// LV2 control ports carry 32-bit floats; the plug-in's values are doubles.
#pragma once

namespace Lv2Values
{
  /// The double a port's float stands for: the shortest decimal that reads back as that float. A value
  /// with up to six significant digits (every step of a parameter's range) comes back exactly as it was
  /// written in the bundle or typed, not as the float's nearest binary neighbour.
  double plain_of(float port_value);
}
