/*
 * Parses JSON text into flat arrays linked by index, and looks up numbers and object members in
 * the result. Parse sizes the arrays and hands the document to a recursive-descent parser, which
 * makes a node for each value before those of its children. A string with escapes is decoded into
 * one shared buffer, while other strings and numbers are kept as spans of the text. Child indices
 * gather on a scratch stack and move into the document when their container closes. The first
 * failure is recorded with its byte position and passed up as false.
 */
#include "jsonld/json.h"

#include "core/byte_words.h"
#include "core/hash.h"
#include "core/memory.h"
#include "core/utf8.h"
#include "rdf/cancellation.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/core.h>

namespace kelvane::jsonld {

double JsonValue::Number() const {
  std::string_view text = NumberText();
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the overflow's infinity or underflow's zero.
    std::string copy(text);
    // from_chars leaves `value` at 0 on a range error, so strtod is asked instead; it needs a
    // terminated string, hence the copy. For 1e999 it gives infinity.
    value = std::strtod(copy.c_str(), nullptr);
  }
  return value;
}

// Searches from the end, so the last of repeated keys wins: "a" in {"a":1,"a":2} gives 2. A
// missing key, or a value that is not an object, gives a JsonValue that is not valid.
JsonValue JsonValue::Find(std::string_view key) const {
  if (!IsObject()) return {};
  for (size_t i = size(); i-- > 0;) {
    // Length and first byte first: most keys differ there, and need no call to compare.
    std::string_view k = Key(i).String();
    if (k.size() == key.size() && (k.empty() || k[0] == key[0]) && SameText(k, key)) return Value(i);
  }
  return {};
}

// Writes straight into the document it is given. One parser serves one parse, since its position,
// stack and comma flag carry over between calls. After a false return the document is only partly
// filled and must be dropped.
class JsonParser {
 public:
  JsonParser(std::string_view text, JsonParseOptions options, JsonDocument& doc)
      : s_(text), options_(options), doc_(doc) {}

  bool Run() {
    // NewNode keeps a start offset in 29 bits, and 512 MiB is 2^29 bytes, so offsets in a longer
    // text would run into the type bits.
    if (s_.size() > JsonDocument::kMaxText) return Fail("document larger than 512 MiB", 0, 0);
    // A byte order mark is stepped over, not cut off, so reported positions still count its three
    // bytes.
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    SkipSpace();
    uint32_t root;
    if (!ParseValue(0, root)) return false;
    SkipSpace();
    if (pos_ != s_.size()) return Fail(fmt::format("unexpected {} after the top-level value", Describe(pos_)), pos_);
    doc_.root_ = root;
    return true;
  }

  JsonSyntaxError error;

 private:
  // Gives false so that callers can return it directly. A position at or past the end is moved to
  // the end with length 0, which keeps the reported range inside the text.
  bool Fail(std::string message, size_t at, size_t length = 1) {
    if (at >= s_.size()) {
      at = s_.size();
      length = 0;
    }
    error = {std::move(message), at, length};
    return false;
  }
  std::string Describe(size_t at) const {
    if (at >= s_.size()) return "end of input";
    auto c = static_cast<unsigned char>(s_[at]);
    if (c >= 0x20 && c < 0x7f) return fmt::format("character '{}'", static_cast<char>(c));
    return fmt::format("byte 0x{:02X}", c);
  }

  void SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++pos_;
    }
  }

  // Packs the type into the top three bits and the start offset into the low 29: type number 2 at
  // offset 5 is stored as 0x40000005. Callers keep the index that comes back, and fill in the end
  // once it is known.
  uint32_t NewNode(JsonType type, size_t begin) {
    doc_.nodes_.push_back({static_cast<uint32_t>(begin) | (static_cast<uint32_t>(type) << 29), 0});
    return static_cast<uint32_t>(doc_.nodes_.size() - 1);
  }
  void SetEnd(uint32_t node, size_t end) { doc_.nodes_[node].end_extra = static_cast<uint32_t>(end); }
  // The top bit of end_extra tells two forms apart: clear, the rest is the end offset; set, the
  // rest is an index into extras_. An end offset is at most 2^29, so it cannot set that bit. `a`
  // and `b` are the start and length in the decoded buffer for a string, or the first child and
  // the count for a container.
  void SetExtra(uint32_t node, size_t end, size_t a, size_t b) {
    doc_.nodes_[node].end_extra = static_cast<uint32_t>(doc_.extras_.size()) | (1u << 31);
    doc_.extras_.push_back({static_cast<uint32_t>(end), static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
  }

  bool ParseValue(size_t depth, uint32_t& out) {
    if (stop_()) {
      Fail("the parse was stopped", pos_, 0);
      // Set after Fail, which replaces the whole error, this flag included.
      error.stopped = true;
      return false;
    }
    if (pos_ >= s_.size()) return Fail("unexpected end of input, looking for a value", pos_);
    char c = s_[pos_];
    // Catches "[1,]". An empty "[]" does not get here, because ParseContainer closes it before
    // asking for an element.
    if ((c == ']' || c == '}') && after_comma_)
      return Fail(fmt::format("unexpected '{}' after a comma: JSON allows no trailing comma", c), pos_);
    switch (c) {
      case '{': return ParseContainer(depth, JsonType::kObject, out);
      case '[': return ParseContainer(depth, JsonType::kArray, out);
      case '"': return ParseString(out);
      case 't': return ParseLiteral("true", JsonType::kTrue, out);
      case 'f': return ParseLiteral("false", JsonType::kFalse, out);
      case 'n': return ParseLiteral("null", JsonType::kNull, out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(out);
        return Fail(fmt::format("unexpected {}, looking for a value", Describe(pos_)), pos_);
    }
  }

  bool ParseLiteral(std::string_view word, JsonType type, uint32_t& out) {
    size_t i = 0;
    while (i < word.size() && pos_ + i < s_.size() && s_[pos_ + i] == word[i]) ++i;
    if (i < word.size()) return Fail(fmt::format("unexpected {} in literal {}", Describe(pos_ + i), word), pos_ + i);
    out = NewNode(type, pos_);
    pos_ += word.size();
    SetEnd(out, pos_);
    return true;
  }

  bool ParseNumber(uint32_t& out) {
    size_t begin = pos_;
    auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (s_[pos_] == '-') ++pos_;
    if (!digit(pos_)) return Fail(fmt::format("unexpected {} in number", Describe(pos_)), pos_);
    // A leading zero stands alone: "012" ends here as the number 0, and the caller then rejects
    // the "1" as an unexpected character.
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      while (digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digit(pos_)) return Fail(fmt::format("unexpected {} after the decimal point", Describe(pos_)), pos_);
      while (digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit(pos_)) return Fail(fmt::format("unexpected {} in exponent", Describe(pos_)), pos_);
      while (digit(pos_)) ++pos_;
    }
    // Only the span is recorded; Number converts the text each time it is called.
    out = NewNode(JsonType::kNumber, begin);
    SetEnd(out, pos_);
    return true;
  }

  // Length of the UTF-8 sequence at `i`, or 0 when it is not well formed.
  size_t Utf8Length(size_t i) const {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut short by the
    // end of the text is refused without further bounds tests.
    auto b = [&](size_t k) { return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0u; };
    unsigned c = b(i);
    auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    // C0 and C1 are left out as lead bytes because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      unsigned c1 = b(i + 1);
      // After E0 a second byte below A0 would be overlong, and after ED one above 9F would encode
      // a surrogate.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return 0;
      return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      unsigned c1 = b(i + 1);
      // F0 needs a second byte of at least 90 to reach U+10000, and F4 at most 8F to stay within
      // U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return 0;
      return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
  }

  // Reads four hex digits, most significant first, so "00E9" gives 0xE9. It leaves pos_ alone; the
  // caller steps over the digits.
  bool Hex4(size_t at, uint32_t& v) {
    v = 0;
    for (size_t k = 0; k < 4; ++k) {
      if (at + k >= s_.size()) return Fail("unexpected end of input in a \\u escape", at + k);
      char h = s_[at + k];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') v |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= static_cast<uint32_t>(h - 'A' + 10);
      else return Fail(fmt::format("unexpected {} in a \\u escape", Describe(at + k)), at + k);
    }
    return true;
  }

  // The first byte at or after `at` that a string cannot take as it is: a quote, a
  // backslash, a control character or non-ASCII; the text's size if none. Eight bytes at a
  // time, then byte by byte from the first flagged one.
  size_t SkipPlain(size_t at) const {
    namespace bw = byte_words;
    // Load takes eight bytes, so the loop ends when fewer remain, and the loop below finishes the
    // tail.
    while (at + 8 <= s_.size()) {
      const uint64_t v = bw::Load(s_.data() + at);
      if (uint64_t special = bw::Equal(v, '"') | bw::Equal(v, '\\') | bw::Below(v, 0x20) | bw::NonAscii(v)) {
        at += bw::FirstFlagged(special);
        break;
      }
      at += 8;
    }
    while (at < s_.size()) {
      auto c = static_cast<unsigned char>(s_[at]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++at;
    }
    return at;
  }

  bool ParseString(uint32_t& out) {
    size_t begin = pos_++;
    size_t start = pos_;
    // Fast path: no escapes. Runs of plain ASCII skipped whole, UTF-8 sequences checked.
    while (true) {
      pos_ = SkipPlain(pos_);
      // A quote, a backslash, a control character or the end of the text leaves the loop; only a
      // non-ASCII byte goes on to the UTF-8 check.
      if (pos_ >= s_.size() || static_cast<unsigned char>(s_[pos_]) < 0x80) break;
      size_t n = Utf8Length(pos_);
      if (n == 0) return Fail("invalid UTF-8 in a string", pos_);
      pos_ += n;
    }
    if (pos_ >= s_.size()) return Fail("unexpected end of input in a string", pos_);
    // The node starts at the opening quote and ends after the closing one. Without escapes that
    // span is all it needs, and nothing is copied.
    out = NewNode(JsonType::kString, begin);
    if (s_[pos_] == '"') {
      ++pos_;
      SetEnd(out, pos_);
      return true;
    }
    // Slow path: decode into the document's buffer.
    std::string& buf = doc_.decoded_;
    // The buffer is shared by the decoded strings and may move as it grows, so a string is
    // recorded by offset and length, not by pointer.
    size_t dstart = buf.size();
    buf.append(s_.substr(start, pos_ - start));
    while (true) {
      // A run of plain bytes is copied whole.
      if (size_t plain = SkipPlain(pos_); plain > pos_) {
        buf.append(s_.substr(pos_, plain - pos_));
        pos_ = plain;
      }
      if (pos_ >= s_.size()) return Fail("unexpected end of input in a string", pos_);
      auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20) return Fail(fmt::format("control character {} in a string", Describe(pos_)), pos_);
      if (c == '\\') {
        size_t esc = pos_;
        if (pos_ + 1 >= s_.size()) return Fail("unexpected end of input in an escape", pos_ + 1);
        char e = s_[pos_ + 1];
        pos_ += 2;
        switch (e) {
          case '"': buf += '"'; break;
          case '\\': buf += '\\'; break;
          case '/': buf += '/'; break;
          case 'b': buf += '\b'; break;
          case 'f': buf += '\f'; break;
          case 'n': buf += '\n'; break;
          case 'r': buf += '\r'; break;
          case 't': buf += '\t'; break;
          case 'u': {
            uint32_t cp;
            if (!Hex4(pos_, cp)) return false;
            pos_ += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
              uint32_t lo;
              if (!Hex4(pos_ + 2, lo)) return false;
              if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                pos_ += 6;
              }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
            AppendUtf8(cp, &buf);
            break;
          }
          default:
            return Fail(fmt::format("invalid escape \\{}", Describe(esc + 1)), esc, 2);
        }
        continue;
      }
      if (c < 0x80) {
        buf += static_cast<char>(c);
        ++pos_;
      } else {
        size_t n = Utf8Length(pos_);
        if (n == 0) return Fail("invalid UTF-8 in a string", pos_);
        buf.append(s_.substr(pos_, n));
        pos_ += n;
      }
    }
    ++pos_;
    SetExtra(out, pos_, dstart, buf.size() - dstart);
    return true;
  }

  bool Nest(size_t depth, size_t at) {
    // The outermost container is at depth 0, so max_depth counts containers: with 2, [[1]] passes
    // and [[[1]]] fails at its third bracket.
    if (depth >= options_.max_depth)
      return Fail(fmt::format("nesting deeper than {} levels", options_.max_depth), at);
    return true;
  }

  // Moves the children collected since `mark` into the document and records them on `node`.
  void Close(uint32_t node, size_t mark, uint32_t count) {
    auto& kids = doc_.children_;
    auto first = static_cast<uint32_t>(kids.size());
    // Inner containers have already closed and taken their children off the stack, so all that
    // lies above `mark` belongs to this node and lands in one run. For [10,[20],30] the inner
    // child goes to slot 0 and the outer three to slots 1 to 3.
    kids.insert(kids.end(), stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
    stack_.resize(mark);
    SetExtra(node, pos_, first, count);
  }

  // An array or an object: its elements or members, then the closing bracket.
  bool ParseContainer(size_t depth, JsonType type, uint32_t& out) {
    const bool object = type == JsonType::kObject;
    const char close = object ? '}' : ']';
    if (!Nest(depth, pos_)) return false;
    out = NewNode(type, pos_);
    ++pos_;
    // The stack is shared by all open containers; this marks where the children of this one begin.
    size_t mark = stack_.size();
    uint32_t count = 0;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == close) {
      ++pos_;
      Close(out, mark, 0);
      return true;
    }
    while (true) {
      SkipSpace();
      if (!(object ? ParseMember(depth) : ParseElement(depth))) return false;
      ++count;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        after_comma_ = true;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == close) {
        ++pos_;
        break;
      }
      return Fail(fmt::format("unexpected {}, looking for ',' or '{}'", Describe(pos_), close), pos_);
    }
    Close(out, mark, count);
    return true;
  }

  bool ParseElement(size_t depth) {
    uint32_t v;
    if (!ParseValue(depth + 1, v)) return false;
    // Cleared only after the value is read, since ParseValue looks at the flag to recognise a
    // trailing comma.
    after_comma_ = false;
    stack_.push_back(v);
    return true;
  }

  bool ParseMember(size_t depth) {
    if (pos_ < s_.size() && s_[pos_] == '}' && after_comma_)
      return Fail("unexpected '}' after a comma: JSON allows no trailing comma", pos_);
    // Cleared before the value, unlike in ParseElement: in {"a":1,"b":} the "}" is then reported
    // as a missing value, not as a trailing comma.
    after_comma_ = false;
    if (pos_ >= s_.size() || s_[pos_] != '"')
      return Fail(fmt::format("unexpected {}, looking for a member name in double quotes", Describe(pos_)), pos_);
    uint32_t k;
    if (!ParseString(k)) return false;
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != ':')
      return Fail(fmt::format("unexpected {}, looking for ':'", Describe(pos_)), pos_);
    ++pos_;
    SkipSpace();
    uint32_t v;
    if (!ParseValue(depth + 1, v)) return false;
    (void)v;  // always k + 1, as Value(i) relies on: a value's node is made before its children
    // Only the key is stacked, so the count of an object is its number of members, and its values
    // are found through their keys.
    stack_.push_back(k);
    return true;
  }

  std::string_view s_;
  JsonParseOptions options_;
  JsonDocument& doc_;
  size_t pos_ = 0;
  bool after_comma_ = false;  // the last token was a comma between members or elements
  rdf::StopCheck stop_;       // asked at every value begun
  std::vector<uint32_t> stack_;
};

// On failure the partly filled document is dropped and the error alone is returned, with its
// `stopped` flag telling a stop from a syntax error. As an example of the bounds below, "[1,2]"
// has 5 bytes, which reserves 5 / 2 + 2 = 4 nodes, and 3 are used.
std::expected<JsonDocument, JsonSyntaxError> JsonDocument::Parse(std::string_view text, JsonParseOptions options) {
  JsonDocument doc;
  doc.text_ = text;
  // Every value takes at least two bytes of text (one and a separator), so these bounds are
  // never exceeded and the arrays never move. Only the pages actually filled take memory.
  doc.nodes_.reserve(text.size() / 2 + 2);
  doc.extras_.reserve(text.size() / 2 + 2);
  doc.children_.reserve(text.size() / 2 + 2);
  PreferHugePages(doc.nodes_.data(), doc.nodes_.capacity() * sizeof(Node));
  PreferHugePages(doc.extras_.data(), doc.extras_.capacity() * sizeof(Extra));
  PreferHugePages(doc.children_.data(), doc.children_.capacity() * sizeof(uint32_t));
  JsonParser parser(text, options, doc);
  if (!parser.Run()) return std::unexpected(parser.error);
  return doc;
}

}  // namespace kelvane::jsonld
