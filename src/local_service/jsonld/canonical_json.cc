/*
 * Writes a JSON value as canonical text, so that equal values give equal strings.
 * AppendCanonicalJson walks the value recursively and appends to one output string, leaving
 * strings to AppendJsonString and numbers to EcmaNumber. Object members are put in the order of
 * Utf16Less, which compares UTF-8 keys as if they were UTF-16.
 */
#include "jsonld/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvane::jsonld {
namespace {

// The next code point of valid UTF-8 `s` at `i`, as the UTF-16 unit that sorts it: code
// points above the BMP sort by their high surrogate.
uint32_t SortUnit(std::string_view s, size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length of the sequence, and the mask below keeps its payload bits:
  // 0x1f, 0x0f or 0x07 for two, three or four bytes.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
  uint32_t cp = n == 1 ? c : c & (0x7fu >> n);
  for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += n;
  // U+1F600 gives 0xd83d and so sorts before U+FB01, although its code point is larger.
  return cp >= 0x10000 ? 0xd800 + ((cp - 0x10000) >> 10) : cp;
}

bool Utf16Less(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t i0 = i, j0 = j;
    uint32_t x = SortUnit(a, i), y = SortUnit(b, j);
    if (x != y) return x < y;
    // Same high surrogate: the low surrogates decide, which follow the code points' order.
    if (a.substr(i0, i - i0) != b.substr(j0, j - j0)) return a.substr(i0, i - i0) < b.substr(j0, j - j0);
  }
  // One key is a prefix of the other here, and the shorter one comes first.
  return a.size() - i < b.size() - j;
}

}  // namespace

void AppendJsonString(std::string_view s, std::string& out) {
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string EcmaNumber(double value) {
  // Negative zero compares equal to zero, so it loses its sign here.
  if (value == 0) return "0";
  if (!std::isfinite(value)) return "null";  // JSON has no such numbers; the parser makes none
  // The shortest digits that read back to `value`, and where the decimal point goes.
  char buf[64];
  std::string_view sci(buf, std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific).ptr);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  // std::from_chars does not accept a leading "+", so it is skipped; a "-" is read as part of the
  // number.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  // k counts the digits and n is the place of the decimal point among them: 4.5 has digits "45", k
  // = 2 and n = 1.
  const int k = static_cast<int>(digits.size()), n = exponent + 1;
  std::string out = value < 0 ? "-" : "";
  // An integer of up to 21 digits is padded with zeros: 1e20 has k = 1 and n = 21, so 20 zeros
  // follow the "1".
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.002 has digits "2" and n = -2, which puts two zeros after the point.
    out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
  }
  return out;
}

void AppendCanonicalJson(JsonValue v, std::string& out) {
  if (v.IsNull()) {
    out += "null";
  } else if (v.IsBool()) {
    out += v.Bool() ? "true" : "false";
  } else if (v.IsNumber()) {
    out += EcmaNumber(v.Number());
  } else if (v.IsString()) {
    AppendJsonString(v.String(), out);
  } else if (v.IsArray()) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      AppendCanonicalJson(v[i], out);
    }
    out += ']';
  } else {
    // Indices are sorted instead of members, so that each key still leads to its own value.
    std::vector<size_t> order(v.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return Utf16Less(v.Key(a).String(), v.Key(b).String()); });
    out += '{';
    for (size_t i = 0; i < order.size(); ++i) {
      if (i > 0) out += ',';
      AppendJsonString(v.Key(order[i]).String(), out);
      out += ':';
      AppendCanonicalJson(v.Value(order[i]), out);
    }
    out += '}';
  }
}

}  // namespace kelvane::jsonld
