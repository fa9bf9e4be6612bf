/*
 * Helpers that quote, trim, split, compare and convert short texts without keeping any state
 * between calls. The two quoting functions share one table of named escapes and differ in how they
 * treat bytes outside ASCII. List splitting and media type names build on the trimming functions.
 * A returned string_view points into the caller's text, which must outlive it, while a returned
 * std::string is a copy of its own.
 */
#include "core/strings.h"

#include <fmt/format.h>

#include <array>

#include "core/utf8.h"

namespace kelvane {

namespace {

// Non-ASCII code points that are not printed as they are: controls, format characters,
// separators other than the ASCII space, private use and non-characters.
bool IsPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  // Only values from 0x80 up get here, so the first bound refuses the C1 controls and the no-break
  // space 0xA0, while 0xE9 passes.
  if (r <= 0xA0 || r == 0xAD || r == 0x1680 || r == 0x180E) return false;
  if ((r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x206F)) return false;
  if (r == 0x3000 || r == 0xFEFF || (r >= 0xE000 && r <= 0xF8FF) || (r >= 0xFFF0 && r <= 0xFFFB)) return false;
  // The mask ignores the lowest bit and the plane, so it catches the last two code points of each
  // plane: 0xFFFE, 0xFFFF, 0x1FFFE, 0x1FFFF and so on.
  if ((r & 0xFFFE) == 0xFFFE || r >= 0xF0000) return false;
  return true;
}

// The named escape of an ASCII control character or quote, or nullptr.
const char* NamedEscape(uint32_t c) {
  // Callers must ask here before testing for printable characters: the quote and the backslash are
  // printable, and unescaped they would make the end of the quoted text ambiguous.
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
  }
}

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Works on ASCII alone and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char AsciiLowerChar(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    uint32_t r;
    size_t n = DecodeUtf8(text, &r);
    if (n == 0) {
      // Nothing could be decoded, so one byte is escaped and decoding restarts at the next: the
      // bytes 0xFF 0x41 give \xff followed by A.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (const char* named = NamedEscape(r)) {
      out += named;
    } else if (IsPrintable(r)) {
      out.append(text.substr(0, n));
    } else if (r < 0x80) {
      out += fmt::format("\\x{:02x}", r);
    } else if (r < 0x10000) {
      out += fmt::format("\\u{:04x}", r);
    } else {
      out += fmt::format("\\U{:08x}", r);
    }
    text.remove_prefix(n);
  }
  out += '"';
  return out;
}

// Never decodes UTF-8, so the output is pure ASCII: the bytes 0xC3 0xA9 become \xc3\xa9, where
// Quote would keep the character they encode.
std::string QuoteBytes(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (const char* named = NamedEscape(c)) {
      out += named;
    } else if (c < 0x20 || c >= 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out.push_back(ch);
    }
  }
  out += '"';
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

// Folds ASCII letters only; other bytes must match exactly. That keeps lengths equal under
// folding, which is why the size test can come first.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

std::string_view TrimLeftSpace(std::string_view s) {
  size_t start = s.find_first_not_of(kAsciiSpace);
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

std::string_view TrimRightSpace(std::string_view s) {
  size_t last = s.find_last_not_of(kAsciiSpace);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

// The two ends differ: line breaks are removed only at the back, so a text starting with a newline
// keeps it.
std::string_view TrimHeaderLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitList(std::string_view list, char separator) {
  std::vector<std::string_view> items;
  while (true) {
    size_t end = list.find(separator);
    // Blank items are dropped, so "a, ,b," gives a and b. When no separator is left, end is npos
    // and substr takes the whole rest.
    if (std::string_view item = TrimSpace(list.substr(0, end)); !item.empty()) items.push_back(item);
    if (end == std::string_view::npos) return items;
    list.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> SplitCommaList(std::string_view list) { return SplitList(list, ','); }

// Cuts the parameters off, so "text/html; charset=utf-8" gives "text/html"; the case of the
// letters is kept.
std::string_view MediaTypeName(std::string_view media_type) {
  return TrimSpace(media_type.substr(0, media_type.find(';')));
}

std::optional<std::string> PercentDecode(std::string_view text, StrayPercent stray) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text, so in "%4" the percent sign counts as stray. With
    // kLiteral only the sign itself is copied and the characters after it are read as usual: "%zz"
    // comes back unchanged.
    int hi = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (stray == StrayPercent::kLiteral) {
      out += '%';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string BytesToHex(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Accepts exactly these spellings; others, such as "yes", "tRUE" or an empty text, give nullopt,
// so the caller can tell an invalid value from false.
std::optional<bool> ParseBool(std::string_view s) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view t : kTrue)
    if (s == t) return true;
  for (std::string_view f : kFalse)
    if (s == f) return false;
  return std::nullopt;
}

// Trailing slashes are ignored, so "/a/b//" gives "b". The loop stops at one character, which lets
// "///" end as "/" instead of an empty name.
std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kelvane
