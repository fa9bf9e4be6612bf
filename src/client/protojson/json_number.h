// Numbers of the JSON mapping: a JSON number, or the text of one inside a string, read once and
// then fitted to the type of the field that takes it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include <google/protobuf/descriptor.h>

namespace kelvane::protojson {

// A scalar parsed from a JSON number or string, before it is fitted to a field's type.
struct Number {
  enum class Kind { kInt, kUint, kDouble } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

inline double AsDouble(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kInt:
      return static_cast<double>(n.i);
    case Number::Kind::kUint:
      return static_cast<double>(n.u);
    case Number::Kind::kDouble:
      break;
  }
  return n.d;
}

// The text of a number inside a string: an integer, or a decimal number in JSON's form.
bool ParseNumberText(std::string_view s, Number& n);

// A decimal number in JSON's grammar; out of the range of a double is no number.
std::optional<double> ParseJsonDouble(std::string_view s);

// Digits with an optional minus sign, no leading zeros: an integer of int64's range as
// kInt, a larger one of uint64's as kUint.
bool ParseJsonInteger(std::string_view s, Number& n);

// Fits `n` to the integer type T; false when it is out of T's range or not a whole number.
template <typename T>
bool FitInteger(const Number& n, T& out) {
  switch (n.kind) {
    case Number::Kind::kInt:
      if (n.i < static_cast<int64_t>(std::numeric_limits<T>::min())) return false;
      if (n.i > 0 && static_cast<uint64_t>(n.i) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(n.i);
      return true;
    case Number::Kind::kUint:
      if (n.u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(n.u);
      return true;
    case Number::Kind::kDouble: {
      if (!std::isfinite(n.d) || std::trunc(n.d) != n.d) return false;
      // Exact bounds: the range of T as doubles, upper bound exclusive at 2^bits.
      constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
      constexpr double hi_excl = std::is_signed_v<T> ? -lo : 2.0 * (static_cast<double>(std::numeric_limits<T>::max() / 2) + 1);
      if (n.d < lo || n.d >= hi_excl) return false;
      out = static_cast<T>(n.d);
      return true;
    }
  }
  return false;
}

// Fits a parsed integer to the integer type of field `f` and hands it to `sink`; false when
// `f` is no integer field or the value is out of its range.
template <typename Sink>
bool FitIntegerField(const Number& n, const google::protobuf::FieldDescriptor* f, Sink&& sink) {
  using FD = google::protobuf::FieldDescriptor;
  auto fit = [&](auto out) {
    if (!FitInteger(n, out)) return false;
    sink(out);
    return true;
  };
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
      return fit(int32_t{});
    case FD::CPPTYPE_INT64:
      return fit(int64_t{});
    case FD::CPPTYPE_UINT32:
      return fit(uint32_t{});
    case FD::CPPTYPE_UINT64:
      return fit(uint64_t{});
    default:
      return false;
  }
}

}  // namespace kelvane::protojson
