// A single pass over the JSON text with an explicit container stack: no recursion, no
// parse tree, output flushed in fixed-size chunks. Written here because no library on
// the platform re-indents without re-escaping strings (nlohmann, for one, decodes
// "\u003c" and writes "<" back).
#include "protojson/json_reindent.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace kelvane::protojson {
namespace {

// A threshold, not a cap: it is tested between tokens, so one long string can push the buffer well
// past it.
constexpr size_t kFlushAt = 64 * 1024;

// Bytes that end a run of plain string content.
constexpr std::array<bool, 256> kStringSpecial = [] {
  // Indexed by the byte as unsigned char. Of the bytes from 0x80 up only 0xE2 is marked, because
  // it leads the encodings of U+2028 and U+2029; the others are copied as plain content.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c : {int{'"'}, int{'\\'}, int{'<'}, int{'>'}, int{'&'}, 0xE2}) t[c] = true;
  return t;
}();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Renders a byte for an error message: printable ASCII in single quotes, both quote characters in
// a form of their own, the rest as hex, so a newline gives '\x0a'.
std::string QuoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", u);
}

// A state machine over the input: state_ says which token may come next, stack_ holds the open
// containers, and each Step consumes one token and appends its output to buf_. For {"a":[1]} the
// brace is pushed, the key goes on a new line with one tab, the 1 on a line with two, and each
// closer on a line at its container's own depth.
class Reindenter {
 public:
  Reindenter(std::string_view in, OutputStream& out) : in_(in), out_(out) { buf_.reserve(kFlushAt + 4096); }

  // Drops whitespace between tokens and hands the first byte of each token to Step. When a step
  // fails, output still in buf_ is not written, though earlier chunks already are.
  Result<> Run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (IsSpace(c)) {
        ++pos_;
        continue;
      }
      Result<> step = Step(c);
      if (!step) return step;
      if (buf_.size() >= kFlushAt) {
        if (auto w = Flush(); !w) return w;
      }
    }
    // Empty or blank input ends here too, since the state is then still kValue.
    if (state_ != State::kDone) return Fail("unexpected end of JSON input");
    buf_ += '\n';
    return Flush();
  }

 private:
  // The two kFirst states hold only right after an opening bracket. They are apart from kValue and
  // kKey so that a closer is accepted there but refused after a comma, as in [1,].
  enum class State { kValue, kFirstValueOrClose, kFirstKeyOrClose, kKey, kColon, kCommaOrClose, kDone };

  Result<> Step(char c) {
    switch (state_) {
      case State::kFirstValueOrClose:
      case State::kFirstKeyOrClose:
        if (c == (state_ == State::kFirstKeyOrClose ? '}' : ']')) {
          // No line break has been written since the opening bracket, which keeps an empty
          // container as {} or [].
          buf_ += c;
          ++pos_;
          stack_.pop_back();
          AfterValue();
          return {};
        }
        // The line break was held back until the container proved not to be empty.
        NewLine();
        if (state_ == State::kFirstKeyOrClose) return Key(c);
        return Value(c);
      case State::kValue:
        return Value(c);
      case State::kKey:
        return Key(c);
      case State::kColon:
        if (c != ':') return Invalid(c, "after object key");
        buf_ += ": ";
        ++pos_;
        state_ = State::kValue;
        return {};
      case State::kCommaOrClose: {
        // The stack is never empty here: AfterValue picks this state only while a container is
        // open.
        const bool in_object = stack_.back() == '{';
        if (c == ',') {
          buf_ += ',';
          ++pos_;
          NewLine();
          state_ = in_object ? State::kKey : State::kValue;
          return {};
        }
        if (c == (in_object ? '}' : ']')) {
          // Popping before NewLine puts the closer one level further out than the elements.
          stack_.pop_back();
          NewLine();
          buf_ += c;
          ++pos_;
          AfterValue();
          return {};
        }
        return Invalid(c, in_object ? "after object key:value pair" : "after array element");
      }
      case State::kDone:
        return Invalid(c, "after top-level value");
    }
    return {};
  }

  // Refuses anything but a quote, including the closing brace after a trailing comma.
  Result<> Key(char c) {
    if (c != '"') return Invalid(c, "looking for beginning of object key string");
    if (auto s = String(); !s) return s;
    state_ = State::kColon;
    return {};
  }

  // Scalars are finished here and go on to AfterValue. An opening bracket returns early, because
  // its value ends only when Step meets the closer.
  Result<> Value(char c) {
    switch (c) {
      case '{':
      case '[':
        buf_ += c;
        ++pos_;
        stack_.push_back(c);
        state_ = c == '{' ? State::kFirstKeyOrClose : State::kFirstValueOrClose;
        return {};
      case '"':
        if (auto s = String(); !s) return s;
        break;
      case 't':
        if (auto s = Literal("true"); !s) return s;
        break;
      case 'f':
        if (auto s = Literal("false"); !s) return s;
        break;
      case 'n':
        if (auto s = Literal("null"); !s) return s;
        break;
      default:
        if (c != '-' && !IsDigit(c)) return Invalid(c, "looking for beginning of value");
        if (auto s = Number(); !s) return s;
        break;
    }
    AfterValue();
    return {};
  }

  // Relies on the stack being current, so a closer must be popped before this is called.
  void AfterValue() { state_ = stack_.empty() ? State::kDone : State::kCommaOrClose; }

  void NewLine() {
    buf_ += '\n';
    buf_.append(stack_.size(), '\t');
  }

  // Copies the string starting at the opening quote at pos_, escaping < > & U+2028 U+2029.
  Result<> String() {
    buf_ += '"';
    // i scans ahead while pos_ stays at the opening quote; pos_ moves only once the closing quote
    // is found.
    size_t i = pos_ + 1;
    const size_t n = in_.size();
    for (;;) {
      const size_t run = i;
      while (i < n && !kStringSpecial[static_cast<unsigned char>(in_[i])]) ++i;
      buf_.append(in_.data() + run, i - run);
      if (i >= n) return Fail("unexpected end of JSON input");
      const char c = in_[i];
      switch (c) {
        case '"':
          buf_ += '"';
          pos_ = i + 1;
          return {};
        case '\\': {
          if (i + 1 >= n) return Fail("unexpected end of JSON input");
          const char e = in_[i + 1];
          if (e == 'u') {
            // The escape takes six bytes from the backslash, so i + 6 may equal n but not pass it.
            if (i + 6 > n) return Fail("unexpected end of JSON input");
            for (size_t k = i + 2; k < i + 6; ++k)
              if (!IsHex(in_[k])) return Invalid(in_[k], "in \\u hexadecimal character escape");
            buf_.append(in_.data() + i, 6);
            i += 6;
          } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
            // The test for NUL above is needed because strchr also finds the terminator of its
            // search string.
            buf_.append(in_.data() + i, 2);
            i += 2;
          } else {
            return Invalid(e, "in string escape code");
          }
          break;
        }
        case '<':
          buf_ += "\\u003c";
          ++i;
          break;
        case '>':
          buf_ += "\\u003e";
          ++i;
          break;
        case '&':
          buf_ += "\\u0026";
          ++i;
          break;
        default:
          if (static_cast<unsigned char>(c) == 0xE2) {
            // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
            if (i + 2 < n && static_cast<unsigned char>(in_[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(in_[i + 2]) & ~1u) == 0xA8) {
              // Clearing the low bit in the test above lets A8 and A9 both match; the last byte
              // then picks the escape.
              buf_ += static_cast<unsigned char>(in_[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
              i += 3;
            } else {
              // Only the lead byte is copied; the continuation bytes are plain content and follow
              // with the next run. The euro sign, E2 82 AC, takes this path.
              buf_ += c;
              ++i;
            }
            break;
          }
          // Only control bytes below 0x20 get here, as the other marked bytes have cases of their
          // own.
          return Invalid(c, "in string literal");
      }
    }
  }

  // Compares byte by byte so that the error names the first one that differs: "trve" fails at 'v',
  // expecting 'u'. What follows the word is left to the next Step.
  Result<> Literal(std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k) {
      if (pos_ + k >= in_.size()) return Fail("unexpected end of JSON input");
      if (in_[pos_ + k] != word[k])
        return Invalid(in_[pos_ + k], fmt::format("in literal {} (expecting {})", word, QuoteChar(word[k])));
    }
    buf_.append(word);
    pos_ += word.size();
    return {};
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, copied as is.
  Result<> Number() {
    const size_t start = pos_;
    const size_t n = in_.size();
    size_t i = pos_;
    // Checks for one digit without consuming it; the code after it does that.
    auto need_digit = [&](const char* where) -> Result<> {
      if (i >= n) return Fail("unexpected end of JSON input");
      if (!IsDigit(in_[i])) return Invalid(in_[i], where);
      return {};
    };
    if (in_[i] == '-') ++i;
    if (auto d = need_digit("in numeric literal"); !d) return d;
    // A leading zero ends the integer part, so 01 is taken as 0 and the 1 is refused by the next
    // Step.
    if (in_[i] == '0') {
      ++i;
    } else {
      while (i < n && IsDigit(in_[i])) ++i;
    }
    if (i < n && in_[i] == '.') {
      ++i;
      if (auto d = need_digit("after decimal point in numeric literal"); !d) return d;
      while (i < n && IsDigit(in_[i])) ++i;
    }
    if (i < n && (in_[i] == 'e' || in_[i] == 'E')) {
      ++i;
      if (i < n && (in_[i] == '+' || in_[i] == '-')) ++i;
      if (auto d = need_digit("in exponent of numeric literal"); !d) return d;
      while (i < n && IsDigit(in_[i])) ++i;
    }
    buf_.append(in_.data() + start, i - start);
    pos_ = i;
    return {};
  }

  std::unexpected<Error> Invalid(char c, std::string_view where) const {
    return Fail(fmt::format("invalid character {} {}", QuoteChar(c), where));
  }

  Result<> Flush() {
    if (buf_.empty()) return {};
    // The buffer is emptied even if the write fails, and the caller gets that error unchanged.
    Result<> w = out_.Write(buf_);
    buf_.clear();
    return w;
  }

  // A view, so the caller's text must outlive the run.
  std::string_view in_;
  OutputStream& out_;
  size_t pos_ = 0;
  State state_ = State::kValue;
  // The opening bracket of each container still open, innermost last; its size is the indentation
  // depth.
  std::vector<char> stack_;
  std::string buf_;
};

}  // namespace

Result<> ReindentJson(std::string_view json, OutputStream& out) { return Reindenter(json, out).Run(); }

}  // namespace kelvane::protojson
