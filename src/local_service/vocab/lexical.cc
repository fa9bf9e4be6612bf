/*
 * Decides whether a text is a well-formed date, time, duration, number, boolean or URL. The part
 * readers share a cursor, `pos`, which they move over what they accept, and the date and time
 * checks chain them with && so that the first mismatch ends the check. ZonePart must come last in
 * such a chain, because it is the reader that insists on the end of the text. Nothing is trimmed,
 * and empty text fails every check.
 */
#include "vocab/lexical.h"

#include <cctype>

#include "core/strings.h"

namespace kelvane::vocab {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `s[pos]` into `out`.
bool Digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!Digit(s[pos + i])) return false;
    out = out * 10 + (s[pos + i] - '0');
  }
  // Moved only on success, so a failed read leaves the cursor where it was, though `out` may
  // already hold some digits.
  pos += n;
  return true;
}

bool Char(std::string_view s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool LeapYear(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// [-]YYYY(Y*)-MM-DD
bool DatePart(std::string_view s, size_t& pos) {
  Char(s, pos, '-');
  size_t start = pos;
  long year = 0;
  while (pos < s.size() && Digit(s[pos])) {
    // Only the first nine digits are added up, at most 999999999, which fits a 32-bit long;
    // further digits are still consumed and counted.
    if (pos - start < 9) year = year * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos - start < 4) return false;
  int month = 0, day = 0;
  if (!Char(s, pos, '-') || !Digits(s, pos, 2, month) || !Char(s, pos, '-') || !Digits(s, pos, 2, day)) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // The month must be known to be 1 to 12 before it indexes the table. For 2025-02-30 `last` is 28
  // and the day fails; for 2024-02-29 it is 29 and the day passes.
  int last = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  return day <= last;
}

// hh:mm[:ss[.f+]]; seconds required when `need_seconds`.
bool TimePart(std::string_view s, size_t& pos, bool need_seconds) {
  int h = 0, m = 0, sec = 0;
  if (!Digits(s, pos, 2, h) || !Char(s, pos, ':') || !Digits(s, pos, 2, m)) return false;
  if (Char(s, pos, ':')) {
    if (!Digits(s, pos, 2, sec)) return false;
    if (Char(s, pos, '.')) {
      size_t start = pos;
      while (pos < s.size() && Digit(s[pos])) ++pos;
      if (pos == start) return false;
    }
  } else if (need_seconds) {
    return false;
  }
  if (h == 24) return m == 0 && sec == 0;  // 24:00 is the end of a day
  return h < 24 && m < 60 && sec < 60;
}

// Z, +hh:mm, -hh:mm, or nothing.
bool ZonePart(std::string_view s, size_t& pos) {
  // Besides accepting a missing zone, this guarantees that s[pos] below is inside the text.
  if (pos == s.size()) return true;
  if (Char(s, pos, 'Z')) return pos == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  ++pos;
  int h = 0, m = 0;
  if (!Digits(s, pos, 2, h)) return false;
  // The colon may be left out: +05:30 and +0530 both pass.
  Char(s, pos, ':');
  if (!Digits(s, pos, 2, m)) return false;
  return pos == s.size() && h <= 14 && m < 60;
}

}  // namespace

bool IsDate(std::string_view s) {
  size_t pos = 0;
  return DatePart(s, pos) && ZonePart(s, pos);
}

bool IsDateTime(std::string_view s) {
  size_t pos = 0;
  return DatePart(s, pos) && Char(s, pos, 'T') && TimePart(s, pos, false) && ZonePart(s, pos);
}

bool IsTime(std::string_view s) {
  size_t pos = 0;
  return TimePart(s, pos, false) && ZonePart(s, pos);
}

bool IsDuration(std::string_view s) {
  size_t pos = 0;
  if (!Char(s, pos, 'P')) return false;
  bool any = false, in_time = false, fraction_seen = false;
  // Each designator found cuts this list down to what follows it, so parts can neither repeat nor
  // go backwards. In "P1DT2H", D leaves nothing, T brings in "HMS" and H leaves "MS". "P1H" fails
  // because H is not allowed before T.
  const char* order = "YMWD";  // designators allowed next, in order
  while (pos < s.size()) {
    if (s[pos] == 'T') {
      if (in_time) return false;
      in_time = true;
      order = "HMS";
      ++pos;
      if (pos == s.size()) return false;  // "PT" alone, or a trailing T
      continue;
    }
    if (fraction_seen) return false;  // only the last part may carry a fraction
    size_t start = pos;
    while (pos < s.size() && Digit(s[pos])) ++pos;
    if (pos == start) return false;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      size_t f = pos;
      while (pos < s.size() && Digit(s[pos])) ++pos;
      if (pos == f) return false;
      fraction_seen = true;
    }
    // Digits without a designator: "PT1H30" ends here.
    if (pos == s.size()) return false;
    const char* at = order;
    while (*at && *at != s[pos]) ++at;
    if (!*at) return false;
    order = at + 1;
    ++pos;
    any = true;
  }
  return any;
}

bool IsNumber(std::string_view s) {
  size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  size_t int_start = pos;
  while (pos < s.size() && Digit(s[pos])) ++pos;
  bool int_digits = pos > int_start;
  bool frac_digits = false;
  if (Char(s, pos, '.')) {
    size_t f = pos;
    while (pos < s.size() && Digit(s[pos])) ++pos;
    frac_digits = pos > f;
  }
  // One side of the point is enough: "5." and ".5" pass, "." does not.
  if (!int_digits && !frac_digits) return false;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    size_t e = pos;
    while (pos < s.size() && Digit(s[pos])) ++pos;
    if (pos == e) return false;
  }
  return pos == s.size();
}

bool IsInteger(std::string_view s) {
  size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  if (pos == s.size()) return false;
  for (; pos < s.size(); ++pos)
    if (!Digit(s[pos])) return false;
  return true;
}

bool IsBoolean(std::string_view s) {
  for (std::string_view prefix : {"https://schema.org/", "http://schema.org/"})
    if (s.starts_with(prefix)) {
      // After the prefix only the capitalized member names count; the lowercase forms are accepted
      // as bare words only.
      s.remove_prefix(prefix.size());
      return s == "True" || s == "False";
    }
  return s == "true" || s == "false" || s == "True" || s == "False";
}

bool IsUrl(std::string_view s) {
  if (s.empty()) return false;
  // The cast keeps bytes of 0x80 and above from turning negative where char is signed, so UTF-8
  // text outside ASCII passes.
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  if (s[0] == '/' || s[0] == '.' || s[0] == '#' || s[0] == '?') return true;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string_view scheme = s.substr(0, colon), rest = s.substr(colon + 1);
  if (EqualFold(scheme, "http") || EqualFold(scheme, "https")) {
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Cut at the last @ so that the host itself is tested: "user@:80" leaves ":80", which has no
    // host and fails.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority[0] != ':';
  }
  // Other schemes only need something after the colon, so "mailto:" alone fails.
  return !rest.empty();
}

}  // namespace kelvane::vocab
