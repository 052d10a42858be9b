/*
 * Widens a port's float by way of its shortest decimal text, so 0.1f becomes 0.1, not
 * 0.10000000149.
 */
#include "lv2/Lv2Values.h"

#include <charconv>
#include <cmath>

double Lv2Values::plain_of(float port_value)
{
  if(!std::isfinite(port_value))
    return port_value;
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text), port_value);
  double plain = port_value;
  std::from_chars(text, written.ptr, plain);
  return plain;
}
