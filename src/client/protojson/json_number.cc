/*
 * Turns decimal text into a Number without giving up integer precision: the text is tried as an
 * integer first and read as a double only when that fails. Both parsers check the grammar
 * themselves and must use up the whole input, so spaces, a leading plus or trailing text are
 * refused. Failure shows only in the return value.
 */
#include "protojson/json_number.h"

#include <charconv>
#include <system_error>

namespace kelvane::protojson {

// "1e3", "1.0" and integers past uint64's range end up as kDouble.
bool ParseNumberText(std::string_view s, Number& n) {
  if (ParseJsonInteger(s, n)) return true;
  std::optional<double> d = ParseJsonDouble(s);
  if (!d) return false;
  n.kind = Number::Kind::kDouble;
  n.d = *d;
  return true;
}

std::optional<double> ParseJsonDouble(std::string_view s) {
  size_t k = 0;
  auto digits = [&] {
    const size_t start = k;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return k - start;
  };
  if (k < s.size() && s[k] == '-') ++k;
  const size_t int_start = k;
  const size_t n = digits();
  if (n == 0 || (n > 1 && s[int_start] == '0')) return std::nullopt;
  if (k < s.size() && s[k] == '.') {
    ++k;
    if (digits() == 0) return std::nullopt;
  }
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (digits() == 0) return std::nullopt;
  }
  if (k != s.size()) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // A literal such as 1e999 passes the grammar but fails here.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

bool ParseJsonInteger(std::string_view s, Number& n) {
  if (s.empty()) return false;
  size_t k = 0;
  const bool neg = s[0] == '-';
  if (neg) ++k;
  if (k >= s.size()) return false;
  if (s[k] == '0' && k + 1 < s.size()) return false;
  uint64_t mag = 0;
  for (; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(s[k] - '0');
    // Tests before multiplying, so mag cannot wrap: at 1844674407370955161 a further digit 5 still
    // fits, 6 does not.
    if (mag > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    mag = mag * 10 + digit;
  }
  constexpr uint64_t kMaxInt = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (neg) {
    if (mag > kMaxInt + 1) return false;
    n.kind = Number::Kind::kInt;
    // The magnitude 2^63 has no positive int64 to negate, so the minimum is returned directly.
    n.i = mag == kMaxInt + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
  } else if (mag <= kMaxInt) {
    n.kind = Number::Kind::kInt;
    n.i = static_cast<int64_t>(mag);
  } else {
    n.kind = Number::Kind::kUint;
    n.u = mag;
  }
  return true;
}

}  // namespace kelvane::protojson
