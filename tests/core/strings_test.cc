// The shared text helpers of core/strings.h and core/utf8.h, one table: each row names the
// call, what it gave and what it must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/utf8.h"

namespace kelvane {
namespace {

// The Show overloads turn results of different types into text, so that one table of strings can
// check them all. This one keeps three outcomes apart: ParseBool("F") holds a value and shows
// "false", while ParseBool("yes") holds none and shows "none".
std::string Show(std::optional<bool> b) { return b ? (*b ? "true" : "false") : "none"; }
// A string literal passed to Show would land here too and show "true", because pointer to bool is
// a standard conversion and beats the optional overloads. Pass text as a std::string.
std::string Show(bool b) { return b ? "true" : "false"; }
// The quotes keep an empty string, shown as a pair of quotes, apart from a missing one, shown as a
// bare none. Text is joined by its size, so a decoded NUL byte survives between them.
std::string Show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }
// The items of a list between brackets: "[a][b]".
std::string Show(const std::vector<std::string_view>& items) {
  // An empty list stays "", whereas an empty item would add "[]"; the rows on left-out empty items
  // depend on that difference.
  std::string out;
  for (std::string_view item : items) out += "[" + std::string(item) + "]";
  return out;
}
std::string Hex(std::string_view bytes) {
  // The size travels with the pointer, so NUL bytes count. The row that starts with \x00 builds
  // its view with length 4 for the same reason: a view made from the bare literal would end before
  // its first byte.
  return BytesToHex({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// "U+00E9/2": the code point and the length of its encoding, or "invalid".
std::string Decoded(std::string_view s) {
  uint32_t cp = 0;
  size_t n = DecodeUtf8(s, &cp);
  // A length of 0 marks input that does not decode, the empty string included, and cp is not used
  // in that case.
  if (n == 0) return "invalid";
  char buf[32];
  // %04X pads to at least four digits and lets longer values grow: 0x61 gives U+0061, 0x1F600
  // gives U+1F600. With a 64-bit size_t the longest text is 2 + 8 + 1 + 20 = 31 characters, which
  // fits the buffer with its NUL.
  std::snprintf(buf, sizeof buf, "U+%04X/%zu", cp, n);
  return buf;
}

std::string Encoded(uint32_t cp) {
  // AppendUtf8 adds to the string it is given, so starting from an empty one leaves just the bytes
  // of this code point.
  std::string out;
  AppendUtf8(cp, &out);
  return out;
}

TEST(Strings, Table) {
  struct Case {
    // These strings own their text and compare by length. A wanted value with a NUL inside
    // therefore needs an explicit size, as in the PercentDecode NUL row with its 3 bytes.
    std::string call, got, want;
  };
  // Every call runs while the table is built, before the first comparison. When adding rows, note
  // that a \x escape takes in all hex digits that follow it, so split the literal if the next
  // character is one. In the literal mixed row, the first percent of "%%41%" starts no valid
  // escape and stays, %41 becomes A, and the last percent stays: "%A%".
  const std::vector<Case> cases = {
      {"Quote empty", Quote(""), "\"\""},
      {"Quote quotes and backslashes", Quote("a\\b\"c"), "\"a\\\\b\\\"c\""},
      {"Quote controls", Quote("\n\x7f\a\t"), "\"\\n\\x7f\\a\\t\""},
      {"Quote printable UTF-8", Quote("h\xc3\xa9"), "\"h\xc3\xa9\""},
      {"Quote non-printable code points", Quote("\xc2\x85\xef\xbb\xbf"), "\"\\u0085\\ufeff\""},
      {"Quote beyond the BMP", Quote("\xf4\x8f\xbf\xbe"), "\"\\U0010fffe\""},
      {"Quote invalid UTF-8", Quote("\xff"), "\"\\xff\""},
      {"QuoteBytes", QuoteBytes("a\"\n\x01h\xc3\xa9"), "\"a\\\"\\n\\x01h\\xc3\\xa9\""},

      {"AsciiLower", AsciiLower("Content-TYPE \xc3\x89"), "content-type \xc3\x89"},
      {"EqualFold same", Show(EqualFold("Content-Length", "content-LENGTH")), "true"},
      {"EqualFold other length", Show(EqualFold("gzip", "gzip ")), "false"},
      {"EqualFold non-ASCII", Show(EqualFold("\xc3\x89", "\xc3\xa9")), "false"},

      {"TrimSpace", std::string(TrimSpace(" \t\v\fa b\r\n")), "a b"},
      {"TrimSpace all space", std::string(TrimSpace(" \n ")), ""},
      {"TrimLeftSpace", std::string(TrimLeftSpace("\n a ")), "a "},
      {"TrimRightSpace", std::string(TrimRightSpace(" a \n")), " a"},
      {"TrimHeaderLine", std::string(TrimHeaderLine("\t value \r\n")), "value"},
      {"TrimHeaderLine keeps other controls", std::string(TrimHeaderLine("\va\f")), "\va\f"},

      {"SplitCommaList", Show(SplitCommaList("gzip, br,deflate")), "[gzip][br][deflate]"},
      {"SplitCommaList trims each item", Show(SplitCommaList(" \ta b ,\tc\n")), "[a b][c]"},
      {"SplitCommaList leaves empty items out", Show(SplitCommaList(",a,, ,b,")), "[a][b]"},
      {"SplitCommaList empty", Show(SplitCommaList("")), ""},
      {"SplitCommaList only commas", Show(SplitCommaList(" , ,")), ""},
      {"SplitList another separator", Show(SplitList(" a|b c| |d|", '|')), "[a][b c][d]"},
      {"SplitList a space as the separator", Show(SplitList("  a  b ", ' ')), "[a][b]"},

      {"MediaTypeName with parameters", std::string(MediaTypeName(" Text/HTML ; charset=utf-8")), "Text/HTML"},
      {"MediaTypeName bare", std::string(MediaTypeName("application/ld+json")), "application/ld+json"},
      {"MediaTypeName tabs", std::string(MediaTypeName("\ttext/turtle\t;q=1")), "text/turtle"},
      {"MediaTypeName parameters only", std::string(MediaTypeName(";charset=utf-8")), ""},
      {"MediaTypeName empty", std::string(MediaTypeName("")), ""},

      {"PercentDecode", Show(PercentDecode("a%2Fb%2fc%20d")), "\"a/b/c d\""},
      {"PercentDecode high byte", Show(PercentDecode("%C3%A9")), "\"\xc3\xa9\""},
      {"PercentDecode NUL", Show(PercentDecode("%00")), std::string("\"\0\"", 3)},
      {"PercentDecode escape at the end", Show(PercentDecode("a%41")), "\"aA\""},
      {"PercentDecode no escapes", Show(PercentDecode("plain+text")), "\"plain+text\""},
      {"PercentDecode stray percent", Show(PercentDecode("100%")), "none"},
      {"PercentDecode short escape at the end", Show(PercentDecode("a%4")), "none"},
      {"PercentDecode not hex", Show(PercentDecode("%zz")), "none"},
      {"PercentDecode literal stray percent",
       Show(PercentDecode("100%, %zz, %4", StrayPercent::kLiteral)), "\"100%, %zz, %4\""},
      {"PercentDecode literal mixed", Show(PercentDecode("%%41%", StrayPercent::kLiteral)), "\"%A%\""},

      {"BytesToHex", Hex(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff"},
      {"BytesToHex empty", Hex(""), ""},

      {"ParseBool 1", Show(ParseBool("1")), "true"},
      {"ParseBool True", Show(ParseBool("True")), "true"},
      {"ParseBool F", Show(ParseBool("F")), "false"},
      {"ParseBool FALSE", Show(ParseBool("FALSE")), "false"},
      {"ParseBool tRUE", Show(ParseBool("tRUE")), "none"},
      {"ParseBool yes", Show(ParseBool("yes")), "none"},
      {"ParseBool empty", Show(ParseBool("")), "none"},

      {"BaseName file", BaseName("dir/doc.ttl"), "doc.ttl"},
      {"BaseName trailing slashes", BaseName("/a/b//"), "b"},
      {"BaseName root", BaseName("///"), "/"},
      {"BaseName empty", BaseName(""), "."},
      {"BaseName no slash", BaseName("doc"), "doc"},

      {"DecodeUtf8 ASCII", Decoded("a"), "U+0061/1"},
      {"DecodeUtf8 two bytes", Decoded("\xc3\xa9x"), "U+00E9/2"},
      {"DecodeUtf8 four bytes", Decoded("\xf0\x9f\x98\x80"), "U+1F600/4"},
      {"DecodeUtf8 empty", Decoded(""), "invalid"},
      {"DecodeUtf8 overlong", Decoded("\xc0\xaf"), "invalid"},
      {"DecodeUtf8 surrogate", Decoded("\xed\xa0\x80"), "invalid"},
      {"DecodeUtf8 beyond U+10FFFF", Decoded("\xf4\x90\x80\x80"), "invalid"},
      {"DecodeUtf8 cut short", Decoded("\xe2\x82"), "invalid"},
      {"DecodeUtf8 stray continuation", Decoded("\x80"), "invalid"},
      {"AppendUtf8 one byte", Encoded(0x7F), "\x7f"},
      {"AppendUtf8 two bytes", Encoded(0xE9), "\xc3\xa9"},
      {"AppendUtf8 three bytes", Encoded(0x20AC), "\xe2\x82\xac"},
      {"AppendUtf8 four bytes", Encoded(0x10FFFF), "\xf4\x8f\xbf\xbf"},
      {"IsValidUtf8 text", Show(IsValidUtf8("h\xc3\xa9 \xe2\x82\xac")), "true"},
      {"IsValidUtf8 bad byte", Show(IsValidUtf8("h\xc3")), "false"},
      {"CodePointCount", std::to_string(CodePointCount("h\xc3\xa9\xe2\x82\xac")), "3"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each under
  // its call label.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.call;
}

}  // namespace
}  // namespace kelvane
