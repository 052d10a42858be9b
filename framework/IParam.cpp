/*
 * Converts a parameter between its plain value, a host's normalized number and display text. The
 * init functions come first, since the conversions read the range, step and curve they set. A
 * host's number goes through from_normalized or from_plain, which limit it to the range, before
 * set stores it; to_normalized and display_for_host lead back out. Both directions of the curve
 * must stay inverse to each other, or a value would drift on its way to the host and back.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
  // Names, labels and display texts are fields of 31 characters.
  constexpr std::size_t max_text_length = 31;

  std::string bounded_text(const char* text)
  {
    std::string result = text != nullptr ? text : "";
    if(result.size() > max_text_length)
      result.resize(max_text_length);
    return result;
  }

  // Decimals needed to show `step` exactly, at most 6. The tolerance absorbs the binary
  // representation of decimal steps (0.07 * 100 is not exactly 7).
  int decimals_of(double step)
  {
    // Shifts the point until the number is whole: 0.25 becomes 2.5, then 25, giving 2 decimals.
    // The cap ends the loop for steps such as 1/3.
    int precision = 0;
    double scaled = std::fabs(step);
    while(precision < 6 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::fmax(1.0, scaled))
    {
      scaled *= 10.0;
      ++precision;
    }
    return precision;
  }

  bool fits_int(double v)
  {
    // The bounds lie one past int's own because the casts that follow truncate: 2147483647.5 still
    // fits. NaN fails both comparisons.
    return v > static_cast<double>(std::numeric_limits<int>::min()) - 1.0
        && v < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
  }
}

void IParam::init_double(const char* new_name, double new_default, double new_minimum, double new_maximum,
                         double new_step, const char* new_label, double new_shape)
{
  if(type == Type::none)
    type = Type::real;
  name = bounded_text(new_name);
  label = bounded_text(new_label);
  minimum = new_minimum;
  set(new_default);
  default_value = new_default;
  // With a positive step the range is never empty: 0 to 0 with step 1 becomes 0 to 1, so
  // to_normalized does not divide by zero.
  maximum = new_maximum < new_minimum + new_step ? new_minimum + new_step : new_maximum;
  step = new_step;
  display_precision = decimals_of(new_step);
  if(new_shape != 0.0)
    shape = new_shape;
}

void IParam::init_int(const char* new_name, int new_default, int new_minimum, int new_maximum, const char* new_label)
{
  if(type == Type::none)
    type = Type::integer;
  init_double(new_name, new_default, new_minimum, new_maximum, 1.0, new_label, 1.0);
}

void IParam::init_bool(const char* new_name, bool new_default)
{
  type = Type::boolean;
  init_int(new_name, new_default ? 1 : 0, 0, 1, "");
  display_texts.clear();
  add_display_text(0, "off");
  add_display_text(1, "on");
}

void IParam::add_display_text(int text_value, const char* text)
{
  display_texts.emplace_back(text_value, bounded_text(text));
}

void IParam::set_normalized(double normalized)
{
  // A host may send anything; NaN would poison every filter downstream.
  if(std::isnan(normalized))
    return;
  set(from_normalized(normalized));
}

double IParam::from_normalized(double normalized) const
{
  if(std::isnan(normalized))
    return get();
  // A value outside [0, 1] must still land inside the declared range.
  normalized = std::clamp(normalized, 0.0, 1.0);
  return from_plain(minimum + (maximum - minimum) * std::pow(normalized, shape));
}

double IParam::from_plain(double plain) const
{
  if(std::isnan(plain))
    return get();
  // Steps are counted from zero, not from the minimum, and halves go up: with step 1, 2.5 becomes
  // 3 and -2.5 becomes -2. Clamping comes last because rounding can pass a limit.
  if(type != Type::real)
    plain = std::floor(plain / step + 0.5) * step;
  return clamp(plain);
}

double IParam::get_normalized() const
{
  return to_normalized(get());
}

double IParam::to_normalized(double plain) const
{
  if(std::isnan(plain))
    plain = get();
  // Undoes from_normalized's curve: in a range of 0 to 100 with shape 2, plain 25 gives the square
  // root of 0.25, so 0.5.
  const double normalized = std::pow((clamp(plain) - minimum) / (maximum - minimum), 1.0 / shape);
  return std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
}

double IParam::clamp(double plain) const
{
  // NaN fails both tests and would be returned unchanged, so callers sort it out first.
  if(plain < minimum)
    return minimum;
  if(plain > maximum)
    return maximum;
  return plain;
}

const char* IParam::get_display_text(int text_value) const
{
  for(const auto& [entry_value, text] : display_texts)
  {
    if(entry_value == text_value)
      return text.c_str();
  }
  return nullptr;
}

std::string IParam::display_for_host(double x, bool normalized, bool with_display_texts) const
{
  double v = normalized ? minimum + (maximum - minimum) * std::pow(x, shape) : x;

  // Looked up before the sign is turned, so texts belong to the stored value. An empty text falls
  // through to the number.
  if(with_display_texts && !display_texts.empty() && fits_int(v))
  {
    const char* text = get_display_text(static_cast<int>(v));
    if(text != nullptr && *text != '\0')
      return text;
  }
  if(negate_display)
    v = -v;

  char buffer[512];
  if(display_precision == 0)
  {
    if(fits_int(v))
      std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(v));
    else  // beyond int (or not a number): the truncated value still, without the undefined cast
      std::snprintf(buffer, sizeof(buffer), "%.0f", std::trunc(v));
  }
  else
    std::snprintf(buffer, sizeof(buffer), "%.*f", display_precision, v);
  return buffer;
}
