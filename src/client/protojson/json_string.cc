// Written by hand because the escaped form is ours: the parser's own unescaping writes into
// its scratch buffer (an extra copy of every string), and no library writes exactly the set
// of escapes that the output has always had.
#include "protojson/json_string.h"

#include "core/byte_words.h"
#include "core/strings.h"
#include "core/utf8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kelvane::protojson {
namespace {

bool Hex4(const char* p, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigitValue(p[i]);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// ASCII bytes that leave a run of plain output, and every byte from 0x80 up (checked by
// the UTF-8 path).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c : {int{'"'}, int{'\\'}, int{'<'}, int{'>'}, int{'&'}, 0x7F}) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  return t;
}();

// Code points above U+007F written as \u escapes.
bool EscapedCodePoint(uint32_t c) {
  if (c < 0xA0) return true;  // C1 controls
  if (c < 0x600) return c == 0xAD;
  if (c < 0x2000) return (c >= 0x600 && c <= 0x603) || c == 0x6DD || c == 0x70F || c == 0x17B4 || c == 0x17B5;
  if (c < 0x2100)
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x206A && c <= 0x206F);
  if (c < 0xFE00) return false;
  if (c < 0x10000) return c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
  return (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

void AppendEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(buf, 6);
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = c << 6 | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

const char* FindQuoteOrBackslash(const char* p) {
  // The lowest flagged byte is exact, so the word's flags alone say where: a little-endian
  // machine is assumed.
  static_assert(std::endian::native == std::endian::little);
  for (;; p += 8) {
    const uint64_t word = byte_words::Load(p);
    if (uint64_t found = byte_words::Equal(word, '"') | byte_words::Equal(word, '\\'))
      return p + byte_words::FirstFlagged(found);
  }
}

std::optional<std::string_view> UnescapeJsonString(const char* body, std::string& out) {
  out.clear();
  const char* p = body;
  for (;;) {
    const char* run = p;
    p = FindQuoteOrBackslash(p);
    out.append(run, static_cast<size_t>(p - run));
    if (*p == '"') return std::nullopt;
    // A backslash: the byte after it says which escape.
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
        out += p[1];
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        uint32_t unit = 0;
        if (!Hex4(p + 2, unit)) return "Invalid escape sequence.";
        p += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return "Invalid unicode code point.";
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          uint32_t low = 0;
          if (p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, low) || low < 0xDC00 || low > 0xDFFF)
            return "Missing low surrogate.";
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        AppendUtf8(unit, &out);
        continue;
      }
      default:
        return "Invalid escape sequence.";
    }
    p += 2;
  }
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const size_t run = i;
    while (i < n && !kSpecial[static_cast<unsigned char>(s[i])]) ++i;
    out.append(s.data() + run, i - run);
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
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
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          AppendEscape(out, c);
          break;
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(s, i, cp);
    if (len == 0) {
      ++i;  // not UTF-8: dropped
      continue;
    }
    if (!EscapedCodePoint(cp)) {
      out.append(s.data() + i, len);
    } else if (cp < 0x10000) {
      AppendEscape(out, cp);
    } else {
      AppendEscape(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendEscape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    i += len;
  }
  out += '"';
}

}  // namespace kelvane::protojson
