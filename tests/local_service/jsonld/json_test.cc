// The positional JSON parser: values and their ranges, and syntax errors at the offending byte.
#include <gtest/gtest.h>

#include "jsonld/canonical_json.h"
#include "jsonld/json.h"

namespace kelvane::jsonld {
namespace {

// Checks the JSON parser by feeding it small texts and comparing what comes back: decoded values,
// the raw text they cover, or the offset and message of the error. A parse gives either a document
// or an error, so has_value() is asserted before either is read, and values are then reached from
// the document's root. The later tests build their texts in loops to move one special byte through
// a string, and the last passes the parsed root on to the canonical writer.
TEST(JsonTest, ValuesAndRanges) {
  const std::string text = "\xEF\xBB\xBF { \"a\": [1, -2.5e3, true, null], \"b\\u00e9\": \"x\\ny\\ud83d\\ude00\" }";
  auto doc = JsonDocument::Parse(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  JsonValue root = doc->root();
  ASSERT_TRUE(root.IsObject());
  ASSERT_EQ(root.size(), 2u);
  JsonValue a = root.Find("a");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[1].Number(), -2500);
  EXPECT_EQ(a[1].Raw(), "-2.5e3");
  EXPECT_TRUE(a[2].Bool());
  EXPECT_TRUE(a[3].IsNull());
  // Raw() is the source text as it stands, inner spaces included, while String() and Number()
  // decode it.
  EXPECT_EQ(a.Raw(), "[1, -2.5e3, true, null]");
  EXPECT_EQ(root.Key(1).String(), "b\xC3\xA9");
  EXPECT_EQ(root.Value(1).String(), "x\ny\xF0\x9F\x98\x80");
  EXPECT_EQ(root.Value(1).Raw(), "\"x\\ny\\ud83d\\ude00\"");
  EXPECT_FALSE(root.Find("missing").valid());
}

TEST(JsonTest, SyntaxErrorsPointAtTheOffendingByte) {
  struct Case {
    std::string text;
    size_t offset;
    std::string message;
  };
  // Offsets count bytes from 0. In {"a": 1,} the comma is byte 7 and the brace after it byte 8, so
  // the brace is blamed. In [01] the zero already ends the number, which makes the 1 at byte 2 the
  // surprise. A bad escape is reported at its backslash, and input that ends too early at the
  // text's length, as 3 for tru.
  const std::vector<Case> cases = {
      {"{\"a\": 1,}", 8, "unexpected '}' after a comma: JSON allows no trailing comma"},
      {"[1, 2,]", 6, "unexpected ']' after a comma: JSON allows no trailing comma"},
      {"{\"a\" 1}", 5, "unexpected character '1', looking for ':'"},
      {"{'a': 1}", 1, "unexpected character ''', looking for a member name in double quotes"},
      {"[1 2]", 3, "unexpected character '2', looking for ',' or ']'"},
      {"[01]", 2, "unexpected character '1', looking for ',' or ']'"},
      {"\"abc", 4, "unexpected end of input in a string"},
      {"\"a\tb\"", 2, "control character byte 0x09 in a string"},
      {"\"\\x\"", 1, "invalid escape \\character 'x'"},
      {"\"\xC3\"", 1, "invalid UTF-8 in a string"},
      {"\"\xED\xA0\x80\"", 1, "invalid UTF-8 in a string"},
      {"tru", 3, "unexpected end of input in literal true"},
      {"{} x", 3, "unexpected character 'x' after the top-level value"},
      {"", 0, "unexpected end of input, looking for a value"},
      {std::string("\0", 1), 0, "unexpected byte 0x00, looking for a value"},
  };
  for (const Case& c : cases) {
    auto doc = JsonDocument::Parse(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error().offset, c.offset) << c.text;
    EXPECT_EQ(doc.error().message, c.message) << c.text;
  }
}

TEST(JsonTest, NestingIsBounded) {
  // Megabytes of nested arrays fail at the first array past the limit, without recursing further.
  std::string deep(16u << 20, '[');
  // Brackets at offsets 0 to 511 open levels 1 to 512, so the one at offset 512 is the first too
  // many.
  auto doc = JsonDocument::Parse(deep, JsonParseOptions{512});
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().offset, 512u);
  EXPECT_EQ(doc.error().message, "nesting deeper than 512 levels");
  std::string ok = std::string(511, '[') + std::string(511, ']');
  EXPECT_TRUE(JsonDocument::Parse(ok, JsonParseOptions{512}).has_value());
}

// Strings are scanned eight bytes at a time: a quote, an escape, UTF-8 or a control character
// is found at every place of a word, in plain and in escaped strings alike.
TEST(JsonTest, StringBytesAtEveryPlace) {
  const std::pair<std::string, std::string> specials[] = {
      {"\\\"", "\""}, {"\\n", "\n"}, {"\\u00e9", "\xC3\xA9"}, {"\xC3\xA9", "\xC3\xA9"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}};
  // Lengths up to 24 span three words of eight bytes. When at equals length, the special sequence
  // stands right before the closing quote.
  for (size_t length = 0; length <= 24; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (const auto& [raw, decoded] : specials) {
        // A leading \t escape puts the string on the path that has to decode, and moves what
        // follows by two bytes in the source.
        for (bool escaped_before : {false, true}) {
          std::string text = "[\"" + std::string(escaped_before ? "\\t" : "") + std::string(at, 'a') + raw +
                             std::string(length - at, 'b') + "\", 1]";
          std::string want = std::string(escaped_before ? "\t" : "") + std::string(at, 'a') + decoded + std::string(length - at, 'b');
          auto doc = JsonDocument::Parse(text);
          ASSERT_TRUE(doc.has_value()) << text << ": " << doc.error().message;
          EXPECT_EQ(doc->root()[0].String(), want) << text;
          // The element after the string shows that its end was found correctly; an escaped quote
          // taken for the closing one would break this.
          EXPECT_EQ(doc->root()[1].Raw(), "1") << text;
        }
      }
      // The control byte is a literal of its own because b is a hex digit: written together, \x01b
      // would be one escape.
      std::string bad = "\"" + std::string(at, 'a') + "\x01" + std::string(length - at, 'b') + "\"";
      auto doc = JsonDocument::Parse(bad);
      ASSERT_FALSE(doc.has_value());
      // The opening quote takes byte 0, hence the 1: with at = 3 the bad byte is at offset 4.
      EXPECT_EQ(doc.error().offset, at + 1);
      EXPECT_EQ(doc.error().message, "control character byte 0x01 in a string");
      // 0xC3 opens a two-byte sequence, but a b or the closing quote follows instead of a
      // continuation byte.
      std::string broken = "\"" + std::string(at, 'a') + "\xC3" + std::string(length - at, 'b') + "\"";
      doc = JsonDocument::Parse(broken);
      ASSERT_FALSE(doc.has_value());
      EXPECT_EQ(doc.error().offset, at + 1);
      EXPECT_EQ(doc.error().message, "invalid UTF-8 in a string");
    }
  }
}

// The canonical form of JSON literals (RFC 8785): ECMAScript numbers, keys in UTF-16 order
// (U+FFFD sorts after U+1F600, whose high surrogate is smaller), the escapes JSON needs only.
TEST(JsonTest, CanonicalForm) {
  // Exponents start at 1e21 and at 1e-7, so 123456789012345680000 and 0.000001 are written out,
  // and -0 loses its sign. Keys are compared as text, not as numbers, and at every level: "1"
  // comes before "10" as its prefix. The slash stays unescaped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[333333333.33333329, 1E30, 4.50, 2e-3, 0.000000000000000000000000001, -0, 1e21, 123456789012345680000]",
       "[333333333.3333333,1e+30,4.5,0.002,1e-27,0,1e+21,123456789012345680000]"},
      {"[1e-6, 1e-7, 0.5, -12.75, 100]", "[0.000001,1e-7,0.5,-12.75,100]"},
      {R"({"b": 1, "a": {"d": true, "10": null, "1": []}})", R"({"a":{"1":[],"10":null,"d":true},"b":1})"},
      {"{\"\\ufffd\": 1, \"\\ud83d\\ude00\": 2, \"\\u00e9\": 3}",
       "{\"\xC3\xA9\":3,\"\xF0\x9F\x98\x80\":2,\"\xEF\xBF\xBD\":1}"},
      {R"(["\u000f\n\"\\/", "</script>"])", R"(["\u000f\n\"\\/","</script>"])"},
  };
  for (const auto& [text, canonical] : cases) {
    auto doc = JsonDocument::Parse(text);
    ASSERT_TRUE(doc.has_value()) << text;
    std::string out;
    AppendCanonicalJson(doc->root(), out);
    EXPECT_EQ(out, canonical) << text;
  }
}

}  // namespace
}  // namespace kelvane::jsonld
