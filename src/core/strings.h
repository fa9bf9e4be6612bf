// Small text helpers shared by every layer: quoting for error texts, ASCII letter case,
// trimming, comma lists, media type names, percent-decoding, hex, boolean words and the last
// element of a path. All of them work on bytes and treat only ASCII specially, whatever the
// locale.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The quoted form of a string in error texts: double quotes, backslash escapes for quotes,
// backslashes and non-printable characters (\n, \x01, \u0085, ...); printable UTF-8 is kept as
// it is and bytes that are not UTF-8 are written as \xNN.
std::string Quote(std::string_view text);
// The same for binary data: every byte outside printable ASCII is written as \xNN.
std::string QuoteBytes(std::string_view bytes);

// `s` with the ASCII letters A-Z turned into a-z; other bytes are kept.
std::string AsciiLower(std::string_view s);
// Equal but for the letter case of ASCII letters.
bool EqualFold(std::string_view a, std::string_view b);

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
std::string_view TrimSpace(std::string_view s);
// A header line as it comes off the wire: HTTP's optional white space (space, tab) around the
// text and the line end (CR, LF) after it. Other control characters are part of the value.
std::string_view TrimHeaderLine(std::string_view s);

// The items of a list separated by `separator`, each trimmed of ASCII white space; empty items
// are left out: SplitList(" a| |b ", '|') -> {"a", "b"}.
std::vector<std::string_view> SplitList(std::string_view list, char separator);
// The same for a comma-separated list (a header value such as Accept, NO_PROXY).
std::vector<std::string_view> SplitCommaList(std::string_view list);

// The "type/subtype" of a media type as written, its parameters and the white space around it
// cut off, its letter case kept: " Text/HTML ; charset=utf-8" -> "Text/HTML".
std::string_view MediaTypeName(std::string_view media_type);

// The value of a hex digit in either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a '%' that does not start an escape of two hex digits does to PercentDecode.
enum class StrayPercent {
  kInvalid,  // the text is not percent-encoded: nullopt
  kLiteral,  // it stands for itself, as in the paths of URLs
};
// `text` with every %XX (hex digits in either case) turned into its byte.
std::optional<std::string> PercentDecode(std::string_view text, StrayPercent stray = StrayPercent::kInvalid);

// Two lowercase hex digits a byte: {0x0f, 0xa0} -> "0fa0".
std::string BytesToHex(std::span<const unsigned char> bytes);

// The boolean words of command-line flags and conversions: 1, t, T, TRUE, true, True and
// 0, f, F, FALSE, false, False; nothing else.
std::optional<bool> ParseBool(std::string_view s);

// The last element of a slash-separated path, trailing slashes ignored: "a/b/" -> "b",
// "/" -> "/", "" -> ".".
std::string BaseName(std::string_view path);

}  // namespace kelvane
