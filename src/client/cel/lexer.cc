#include "cel/lexer.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace kelvane::cel {

bool IsReserved(std::string_view s) {
  static constexpr std::string_view kReserved[] = {
      "as",   "break",   "const",     "continue", "else", "for",  "function", "if",    "import",
      "let",  "loop",    "package",   "namespace", "return", "var", "void",   "while"};
  for (auto r : kReserved)
    if (r == s) return true;
  return false;
}

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexVal(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Operators and punctuation, each spelling before the shorter ones it starts with.
struct Punctuation {
  std::string_view spelling;
  Tok kind;
};
constexpr Punctuation kPunctuation[] = {
    {"==", Tok::kEq},       {"!=", Tok::kNe},       {"<=", Tok::kLe},       {">=", Tok::kGe},
    {"&&", Tok::kAnd},      {"||", Tok::kOr},       {"(", Tok::kLParen},    {")", Tok::kRParen},
    {"[", Tok::kLBracket},  {"]", Tok::kRBracket},  {"{", Tok::kLBrace},    {"}", Tok::kRBrace},
    {".", Tok::kDot},       {",", Tok::kComma},     {":", Tok::kColon},     {"?", Tok::kQuestion},
    {"+", Tok::kPlus},      {"-", Tok::kMinus},     {"*", Tok::kStar},      {"/", Tok::kSlash},
    {"%", Tok::kPercent},   {"!", Tok::kBang},      {"<", Tok::kLt},        {">", Tok::kGt},
};

// Words that are literals or operators rather than identifiers.
struct Keyword {
  std::string_view word;
  Tok kind;
};
constexpr Keyword kKeywords[] = {
    {"true", Tok::kTrue}, {"false", Tok::kFalse}, {"null", Tok::kNull}, {"in", Tok::kIn}};

// The letters in front of a string literal's quote: r (raw: no escapes) and b (bytes), in
// either order and either case.
struct StringPrefix {
  bool raw = false;
  bool bytes = false;
  size_t length = 0;
};

// The simple one-letter escapes; '\0' for any other letter.
char SimpleEscape(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\\': case '?': case '"': case '\'': case '`': return letter;
    default: return '\0';
  }
}

// Reads `count` hex digits at body[*pos] into *value and moves *pos past them.
bool ReadHexDigits(std::string_view body, size_t count, size_t* pos, uint32_t* value) {
  if (*pos + count > body.size()) return false;
  for (size_t k = 0; k < count; ++k) {
    char c = body[*pos + k];
    if (!IsHex(c)) return false;
    *value = *value * 16 + static_cast<uint32_t>(HexVal(c));
  }
  *pos += count;
  return true;
}

// Decodes the escape sequence whose backslash is at body[*pos], appends what it stands for
// and moves *pos past it. \x and octal escapes are octets in bytes literals and code points
// in strings. Returns the error message of a malformed escape.
std::optional<std::string> DecodeEscape(std::string_view body, bool bytes, size_t* pos, std::string* out) {
  if (*pos + 1 >= body.size()) return "invalid escape sequence at end of string";
  char letter = body[*pos + 1];
  *pos += 2;
  if (char c = SimpleEscape(letter)) {
    out->push_back(c);
    return std::nullopt;
  }
  uint32_t value = 0;
  if (letter == 'x' || letter == 'X') {
    if (!ReadHexDigits(body, 2, pos, &value)) return "invalid \\x escape sequence";
  } else if (letter == 'u' || letter == 'U') {
    if (bytes) return fmt::format("\\{} escape sequence is not allowed in bytes literals", letter);
    if (!ReadHexDigits(body, letter == 'u' ? 4 : 8, pos, &value))
      return fmt::format("invalid \\{} escape sequence", letter);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return "invalid Unicode code point in escape sequence";
    AppendUtf8(value, out);
    return std::nullopt;
  } else if (letter >= '0' && letter <= '3') {
    if (*pos + 2 > body.size() || !IsOctal(body[*pos]) || !IsOctal(body[*pos + 1]))
      return "invalid octal escape sequence";
    value = static_cast<uint32_t>((letter - '0') * 64 + (body[*pos] - '0') * 8 + (body[*pos + 1] - '0'));
    *pos += 2;
  } else {
    return fmt::format("invalid escape sequence '\\{}'", letter);
  }
  if (bytes) {
    out->push_back(static_cast<char>(value));
  } else {
    AppendUtf8(value, out);
  }
  return std::nullopt;
}

// Decodes every escape of a string or bytes literal's body. The error's offset is that of
// the offending backslash within the body.
std::optional<SyntaxError> Unescape(std::string_view body, bool bytes, std::string* out) {
  for (size_t pos = 0; pos < body.size();) {
    if (body[pos] != '\\') {
      out->push_back(body[pos++]);
      continue;
    }
    size_t backslash = pos;
    if (auto message = DecodeEscape(body, bytes, &pos, out))
      return SyntaxError{static_cast<int32_t>(backslash), std::move(*message)};
  }
  return std::nullopt;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Appends every token, then one kEof token at the end of the text.
  std::optional<SyntaxError> Run(std::vector<Token>* out) {
    while (true) {
      SkipSpaceAndComments();
      Token t;
      t.offset = static_cast<int32_t>(pos_);
      if (pos_ >= text_.size()) {
        out->push_back(std::move(t));
        return std::nullopt;
      }
      if (auto err = LexToken(&t)) return err;
      t.text = text_.substr(t.offset, pos_ - t.offset);
      out->push_back(std::move(t));
    }
  }

 private:
  void SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++pos_;
      } else if (c == '/' && Peek(1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // The character `ahead` places on, or '\0' past the end.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void SkipDigits() {
    while (IsDigit(Peek())) ++pos_;
  }

  std::optional<SyntaxError> LexToken(Token* t) {
    StringPrefix prefix = ReadStringPrefix();
    if (char quote = Peek(prefix.length); quote == '"' || quote == '\'') {
      pos_ += prefix.length;
      return LexString(t, prefix);
    }
    char c = text_[pos_];
    if (IsIdentStart(c)) {
      LexWord(t);
      return std::nullopt;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return LexNumber(t);
    if (LexPunctuation(t)) return std::nullopt;
    return UnrecognisedCharacter();
  }

  StringPrefix ReadStringPrefix() const {
    StringPrefix prefix;
    for (; prefix.length < 2; ++prefix.length) {
      char c = Peek(prefix.length);
      if ((c == 'r' || c == 'R') && !prefix.raw) {
        prefix.raw = true;
      } else if ((c == 'b' || c == 'B') && !prefix.bytes) {
        prefix.bytes = true;
      } else {
        break;
      }
    }
    return prefix;
  }

  void LexWord(Token* t) {
    size_t start = pos_;
    while (IsIdentChar(Peek())) ++pos_;
    std::string_view word = text_.substr(start, pos_ - start);
    t->kind = Tok::kIdent;
    for (const Keyword& k : kKeywords)
      if (k.word == word) t->kind = k.kind;
  }

  bool LexPunctuation(Token* t) {
    for (const Punctuation& p : kPunctuation) {
      if (text_.substr(pos_).starts_with(p.spelling)) {
        t->kind = p.kind;
        pos_ += p.spelling.size();
        return true;
      }
    }
    return false;
  }

  SyntaxError UnrecognisedCharacter() const {
    uint32_t code_point = 0;
    size_t length = DecodeUtf8(text_.substr(pos_), &code_point);
    std::string shown = length ? std::string(text_.substr(pos_, length))
                               : fmt::format("\\x{:02x}", static_cast<unsigned char>(text_[pos_]));
    return SyntaxError{static_cast<int32_t>(pos_), fmt::format("token recognition error at: '{}'", shown)};
  }

  std::optional<SyntaxError> LexNumber(Token* t) {
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHex(Peek(2))) {
      LexHexDigits(t);
      LexIntSuffix(t);
      return std::nullopt;
    }
    size_t start = pos_;
    SkipDigits();
    bool is_double = false;
    if (Peek() == '.' && IsDigit(Peek(1))) {
      is_double = true;
      ++pos_;
      SkipDigits();
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      is_double = true;
      pos_ += 2;
      SkipDigits();
    }
    std::string_view text = text_.substr(start, pos_ - start);
    if (is_double) return ConvertDouble(text, static_cast<int32_t>(start), t);
    auto r = std::from_chars(text.data(), text.data() + text.size(), t->int_value);
    t->int_too_big = r.ec == std::errc::result_out_of_range;
    LexIntSuffix(t);
    return std::nullopt;
  }

  void LexHexDigits(Token* t) {
    pos_ += 2;  // 0x
    while (IsHex(Peek())) {
      if (t->int_value > (std::numeric_limits<uint64_t>::max() >> 4)) t->int_too_big = true;
      t->int_value = (t->int_value << 4) | static_cast<uint64_t>(HexVal(Peek()));
      ++pos_;
    }
  }

  // An integer literal is unsigned when it ends in u or U.
  void LexIntSuffix(Token* t) {
    if (Peek() == 'u' || Peek() == 'U') {
      ++pos_;
      t->kind = Tok::kUint;
    } else {
      t->kind = Tok::kInt;
    }
  }

  static std::optional<SyntaxError> ConvertDouble(std::string_view text, int32_t offset, Token* t) {
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Overflow gives infinity, underflow zero, like strtod.
      d = std::strtod(std::string(text).c_str(), nullptr);
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
      return SyntaxError{offset, fmt::format("invalid double literal '{}'", text)};
    }
    t->kind = Tok::kDouble;
    t->double_value = d;
    return std::nullopt;
  }

  // The opening quote is at pos_; the token began at t->offset (with its prefix letters).
  std::optional<SyntaxError> LexString(Token* t, StringPrefix prefix) {
    std::string_view body;
    if (!ReadStringBody(prefix.raw, &body)) return SyntaxError{t->offset, "unterminated string literal"};
    t->kind = prefix.bytes ? Tok::kBytes : Tok::kString;
    if (prefix.raw) {
      t->str.assign(body);
    } else if (auto err = Unescape(body, prefix.bytes, &t->str)) {
      err->offset += static_cast<int32_t>(body.data() - text_.data());
      return err;
    }
    if (!prefix.bytes && !IsValidUtf8(t->str)) return SyntaxError{t->offset, "invalid UTF-8 in string literal"};
    return std::nullopt;
  }

  // Finds the body between the quotes of the literal that opens at pos_ (with one quote or
  // three) and moves past the closing quotes. False when the literal does not end: at the end
  // of the text, or at a line break in a single-quoted literal.
  bool ReadStringBody(bool raw, std::string_view* body) {
    char quote = text_[pos_];
    size_t quotes = Peek(1) == quote && Peek(2) == quote ? 3 : 1;
    size_t start = pos_ + quotes;
    for (size_t j = start; j < text_.size(); ++j) {
      char c = text_[j];
      if (c == '\\' && !raw) {
        ++j;  // the escaped character cannot close the literal
      } else if (c == quote && text_.substr(j, quotes) == text_.substr(pos_, quotes)) {
        *body = text_.substr(start, j - start);
        pos_ = j + quotes;
        return true;
      } else if (quotes == 1 && (c == '\n' || c == '\r')) {
        return false;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<SyntaxError> Lex(std::string_view text, std::vector<Token>* out) { return Lexer(text).Run(out); }

}  // namespace kelvane::cel
