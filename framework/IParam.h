#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

/// The framework's record for one parameter: its plain value and the rules that map it to the
/// host's normalized range [0, 1] (value = min + (max - min) * n^shape) and to display text.
class IParam
{
public:
  enum class Type { none, boolean, integer, enumeration, real };

  void init_double(const char* name, double default_value, double minimum, double maximum, double step,
                   const char* label = "", double shape = 1.0);
  void init_bool(const char* name, bool default_value);

  /// Sets the value from a normalized value, clamped to [minimum, maximum]; NaN is ignored
  /// and a normalized value outside [0, 1] counts as its nearer end.
  void set_normalized(double normalized);
  /// The plain value set_normalized would store: NaN answers the current value.
  double from_normalized(double normalized) const;
  /// The value a host's plain `plain` becomes: rounded to the step unless the parameter is real, limited
  /// to the range; NaN answers the current value.
  double from_plain(double plain) const;
  double get_normalized() const;
  /// Always finite and within [0, 1]; NaN answers the current value's.
  double to_normalized(double plain) const;
  /// Text for a plain value, or for a normalized one when `normalized` is true.
  std::string display_for_host(double x, bool normalized, bool with_display_texts = true) const;

  /// Stores a plain value as it is (callers clamp).
  void set(double plain) { value.store(plain); }
  double get() const { return value.load(); }
  bool is_on() const { return get() >= 0.5; }
  double clamp(double plain) const;

  Type get_type() const { return type; }
  double get_min() const { return minimum; }
  double get_max() const { return maximum; }
  double get_step() const { return step; }
  double get_shape() const { return shape; }
  double get_default() const { return default_value; }
  int get_display_precision() const { return display_precision; }
  const std::string& get_name() const { return name; }
  const std::string& get_label() const { return label; }
  bool get_can_automate() const { return can_automate; }
  const std::vector<std::pair<int, std::string>>& get_display_texts() const { return display_texts; }
  /// The display text whose value is `value`, or nullptr when none is.
  const char* get_display_text(int value) const;
  void set_negate_display(bool negate) { negate_display = negate; }
  /// Adds a fixed text shown for the integral value `value`.
  void add_display_text(int value, const char* text);

private:
  void init_int(const char* name, int default_value, int minimum, int maximum, const char* label);

  Type type = Type::none;
  /// A double that hosts read from their own threads without the lock while blocks write it;
  /// copying a parameter copies the value it holds.
  class SharedValue
  {
  public:
    SharedValue() = default;
    SharedValue(const SharedValue& other) : stored(other.load()) {}
    SharedValue& operator=(const SharedValue& other)
    {
      store(other.load());
      return *this;
    }
    double load() const { return stored.load(std::memory_order_relaxed); }
    void store(double v) { stored.store(v, std::memory_order_relaxed); }

  private:
    std::atomic<double> stored{0.0};
  };

  SharedValue value;
  double minimum = 0.0;
  double maximum = 1.0;
  double step = 1.0;
  double shape = 1.0;
  double default_value = 0.0;
  int display_precision = 0;
  std::string name;
  std::string label;
  bool negate_display = false;
  bool can_automate = true;
  std::vector<std::pair<int, std::string>> display_texts;
};
