/*
 * Turns expression text into a tree of Expr nodes, or into an error message that names and shows
 * the offending line and column. Control starts in Parse, which checks size and encoding, has the
 * Lexer cut the whole text into tokens that end with kEof, and hands these to a recursive-descent
 * Parser. Lexer and Parser report problems as a byte offset plus a message, and Source turns that
 * pair into the final text. The Parser keeps the first error it meets and unwinds by returning
 * null through its levels. The has() and comprehension macros are resolved while parsing, so the
 * tree holds marked nodes for them instead of calls. A last pass bounds the depth of the finished
 * tree.
 */
#include "cel/parser.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace kelvane::cel {

// ---------------------------------------------------------------------------
// Source

Source::Source(std::string text) : text_(std::move(text)) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') line_starts_.push_back(static_cast<int32_t>(i + 1));
}

void Source::LineColumn(int32_t offset, int* line, int* column) const {
  // Offsets outside the text are pulled back to its ends. The end of the text is a legal position,
  // because errors about missing input point there.
  if (offset < 0) offset = 0;
  if (static_cast<size_t>(offset) > text_.size()) offset = static_cast<int32_t>(text_.size());
  size_t l = 0;
  while (l + 1 < line_starts_.size() && line_starts_[l + 1] <= offset) ++l;
  *line = static_cast<int>(l) + 1;
  int col = 1;
  // Columns count code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over.
  // With a two-byte letter in front, a '+' at byte offset 2 is in column 2.
  for (int32_t i = line_starts_[l]; i < offset; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++col;
  *column = col;
}

// Builds the message line and, where the source line can be shown, that line with a marker below
// it. For "a +" with an error at offset 3 the position is 1:4, followed by " | a +" and " | ...^".
std::string Source::FormatError(int32_t offset, std::string_view message) const {
  int line = 0, col = 0;
  LineColumn(offset, &line, &col);
  std::string out = fmt::format("ERROR: <input>:{}:{}: {}", line, col, message);
  size_t start = line_starts_[line - 1];
  // The search begins at the start of the line, so it finds that line's own end. The last line may
  // have no line break and then runs to the end of the text.
  size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  std::string_view snippet(text_.data() + start, end - start);
  // Show the line only when it is printable text (no other control characters).
  bool printable = IsValidUtf8(snippet);
  // A carriage return counts as a control character here, so a line that ends in CRLF is reported
  // without its snippet. Tabs are let through.
  for (char c : snippet)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') printable = false;
  if (printable) {
    out += "\n | ";
    out += snippet;
    out += "\n | ";
    // One dot for each column before the error, so column 4 gives three dots and then the caret.
    // Columns start at 1, which keeps the count from going below zero.
    out.append(static_cast<size_t>(col - 1), '.');
    out += '^';
  }
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// Lexer

enum class Tok : uint8_t {
  kEof,
  kIdent,
  kInt,
  kUint,
  kDouble,
  kString,
  kBytes,
  kTrue,
  kFalse,
  kNull,
  kIn,
  kLParen,
  kRParen,
  kLBracket,
  kRBracket,
  kLBrace,
  kRBrace,
  kDot,
  kComma,
  kColon,
  kQuestion,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kBang,
  kEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kAnd,
  kOr,
};

// The text member is a view into the string given to the Lexer, so that string has to outlive the
// tokens. The offset is in bytes and marks the first character of the token, including a string
// prefix such as r or b. Which value member is meaningful depends on the kind.
struct Token {
  Tok kind = Tok::kEof;
  int32_t offset = 0;
  std::string_view text;
  uint64_t int_value = 0;  // magnitude of integer literals
  double double_value = 0;
  std::string str;          // decoded string or bytes literal
  // Needed as a separate flag because int_value is no usable magnitude after an overflow: the
  // decimal path leaves it at 0 and the hexadecimal path loses the high bits.
  bool int_too_big = false; // the literal exceeds uint64
};

struct SyntaxError {
  int32_t offset;
  std::string message;
};

// The Lexer hands these words out as plain kIdent tokens and ParsePrimary refuses them. They
// therefore stay usable after a dot and as field names in a struct literal, as in a.package.
bool IsReserved(std::string_view s) {
  static constexpr std::string_view kReserved[] = {
      "as",   "break",   "const",     "continue", "else", "for",  "function", "if",    "import",
      "let",  "loop",    "package",   "namespace", "return", "var", "void",   "while"};
  for (auto r : kReserved)
    if (r == s) return true;
  return false;
}

// The character tests compare ASCII ranges directly and so do not depend on the locale. Bytes of
// multi-byte characters fail all of them, which limits such characters to string literals and
// comments.
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHex has accepted; anything else yields a meaningless number.
int HexVal(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // Fills the list until the end of the text and closes it with a kEof token, which the Parser
  // uses to detect the end. On an error the tokens read so far remain in the list and the caller
  // has to discard them.
  std::optional<SyntaxError> Run(std::vector<Token>* out) {
    while (true) {
      SkipSpace();
      Token t;
      t.offset = static_cast<int32_t>(i_);
      if (i_ >= s_.size()) {
        t.kind = Tok::kEof;
        out->push_back(std::move(t));
        return std::nullopt;
      }
      if (auto err = Next(&t)) return err;
      // Next leaves i_ just behind the token, so the view covers its full spelling with prefix,
      // quotes or suffix. Error messages quote this text.
      t.text = s_.substr(t.offset, i_ - t.offset);
      out->push_back(std::move(t));
    }
  }

 private:
  // Comments run from // to the end of the line. The line break is left for the next round of the
  // loop, and a comment that ends the text is fine.
  void SkipSpace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        break;
      }
    }
  }

  // Gives NUL beyond the end, so lookahead needs no bounds check of its own: NUL matches none of
  // the characters that callers compare with.
  char Peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }

  // Called with i_ on a character that is not white space. The order of the tests matters: string
  // prefixes come before identifiers, or r"x" would be read as the name r and a string, and
  // numbers come before punctuation, or .5 would begin with a kDot.
  std::optional<SyntaxError> Next(Token* t) {
    char c = s_[i_];
    // String and bytes literals with their prefixes.
    {
      size_t j = i_;
      bool raw = false, bytes = false;
      // Takes at most one r and one b, in either order and case. Without a quote behind them
      // nothing has been consumed, since j is a copy of i_, and the letters are read again as an
      // identifier, as in the name bar.
      for (int k = 0; k < 2 && j < s_.size(); ++k) {
        char p = s_[j];
        if ((p == 'r' || p == 'R') && !raw) {
          raw = true;
          ++j;
        } else if ((p == 'b' || p == 'B') && !bytes) {
          bytes = true;
          ++j;
        } else {
          break;
        }
      }
      if (j < s_.size() && (s_[j] == '"' || s_[j] == '\'')) {
        i_ = j;
        return LexString(t, raw, bytes);
      }
    }
    if (IsIdentStart(c)) {
      size_t start = i_;
      while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
      std::string_view word = s_.substr(start, i_ - start);
      // Only whole words match, so "index" stays an identifier. As these four words have token
      // kinds of their own, they cannot follow a dot or name a field either.
      if (word == "true") t->kind = Tok::kTrue;
      else if (word == "false") t->kind = Tok::kFalse;
      else if (word == "null") t->kind = Tok::kNull;
      else if (word == "in") t->kind = Tok::kIn;
      else t->kind = Tok::kIdent;
      return std::nullopt;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return LexNumber(t);
    // Steps over the character first so that Peek sees its successor, which decides between < and
    // <=, or ! and !=.
    ++i_;
    switch (c) {
      case '(': t->kind = Tok::kLParen; return std::nullopt;
      case ')': t->kind = Tok::kRParen; return std::nullopt;
      case '[': t->kind = Tok::kLBracket; return std::nullopt;
      case ']': t->kind = Tok::kRBracket; return std::nullopt;
      case '{': t->kind = Tok::kLBrace; return std::nullopt;
      case '}': t->kind = Tok::kRBrace; return std::nullopt;
      case '.': t->kind = Tok::kDot; return std::nullopt;
      case ',': t->kind = Tok::kComma; return std::nullopt;
      case ':': t->kind = Tok::kColon; return std::nullopt;
      case '?': t->kind = Tok::kQuestion; return std::nullopt;
      case '+': t->kind = Tok::kPlus; return std::nullopt;
      case '-': t->kind = Tok::kMinus; return std::nullopt;
      case '*': t->kind = Tok::kStar; return std::nullopt;
      case '/': t->kind = Tok::kSlash; return std::nullopt;
      case '%': t->kind = Tok::kPercent; return std::nullopt;
      case '!':
        if (Peek() == '=') { ++i_; t->kind = Tok::kNe; } else { t->kind = Tok::kBang; }
        return std::nullopt;
      case '=':
        if (Peek() == '=') { ++i_; t->kind = Tok::kEq; return std::nullopt; }
        break;
      case '<':
        if (Peek() == '=') { ++i_; t->kind = Tok::kLe; } else { t->kind = Tok::kLt; }
        return std::nullopt;
      case '>':
        if (Peek() == '=') { ++i_; t->kind = Tok::kGe; } else { t->kind = Tok::kGt; }
        return std::nullopt;
      case '&':
        if (Peek() == '&') { ++i_; t->kind = Tok::kAnd; return std::nullopt; }
        break;
      case '|':
        if (Peek() == '|') { ++i_; t->kind = Tok::kOr; return std::nullopt; }
        break;
      default:
        break;
    }
    // Undoes the step for a character that starts no token, such as a single = or &, so that the
    // error points at it. The whole code point is decoded to avoid quoting half a character.
    --i_;
    uint32_t cp = 0;
    size_t len = DecodeUtf8(s_.substr(i_), &cp);
    std::string shown = len ? std::string(s_.substr(i_, len)) : fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    return SyntaxError{static_cast<int32_t>(i_), fmt::format("token recognition error at: '{}'", shown)};
  }

  // A sign is not part of the number; a leading minus is handled by the parser. Digits followed by
  // letters are split into two tokens, so 12abc passes here as 12 and abc and fails later in the
  // grammar.
  std::optional<SyntaxError> LexNumber(Token* t) {
    size_t start = i_;
    // The third character must be a hex digit too. Otherwise 0x is read as the number 0 followed
    // by the name x.
    if (s_[i_] == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHex(Peek(2))) {
      i_ += 2;
      uint64_t v = 0;
      bool big = false;
      while (i_ < s_.size() && IsHex(s_[i_])) {
        // Tested before the shift: if one of the top four bits is set, the shift would push it
        // out. The digits are still consumed, so that the literal stays one token in the message.
        if (v > (std::numeric_limits<uint64_t>::max() >> 4)) big = true;
        v = (v << 4) | static_cast<uint64_t>(HexVal(s_[i_]));
        ++i_;
      }
      t->int_value = v;
      t->int_too_big = big;
      if (Peek() == 'u' || Peek() == 'U') {
        ++i_;
        t->kind = Tok::kUint;
      } else {
        t->kind = Tok::kInt;
      }
      return std::nullopt;
    }
    while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    bool is_float = false;
    // The dot belongs to the number only with a digit behind it. In 1.size() the token ends after
    // the 1, and the dot becomes a member access.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      is_float = true;
      ++i_;
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      is_float = true;
      i_ += 2;
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    std::string_view text = s_.substr(start, i_ - start);
    if (is_float) {
      double d = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), d);
      if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, like strtod.
        d = std::strtod(std::string(text).c_str(), nullptr);
      } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return SyntaxError{static_cast<int32_t>(start), fmt::format("invalid double literal '{}'", text)};
      }
      t->kind = Tok::kDouble;
      t->double_value = d;
      return std::nullopt;
    }
    uint64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // On overflow from_chars leaves v at 0, and only the flag tells the literal apart from a real
    // zero. The parser reports it, because the limit depends on the type and sign.
    t->int_too_big = r.ec == std::errc::result_out_of_range;
    t->int_value = v;
    if (Peek() == 'u' || Peek() == 'U') {
      ++i_;
      t->kind = Tok::kUint;
    } else {
      t->kind = Tok::kInt;
    }
    return std::nullopt;
  }

  // Starts on the opening quote, with the prefix already skipped. The first pass finds the closing
  // quote and the second decodes the escapes, so that a quote behind a backslash cannot end a
  // literal that is not raw.
  std::optional<SyntaxError> LexString(Token* t, bool raw, bool bytes) {
    char q = s_[i_];
    // An empty literal "" has no third quote and so takes the single-quote path, with a body of
    // length zero.
    bool triple = Peek(1) == q && Peek(2) == q;
    size_t body_start = i_ + (triple ? 3 : 1);
    size_t j = body_start;
    size_t body_end = 0;
    while (true) {
      if (j >= s_.size()) return SyntaxError{t->offset, "unterminated string literal"};
      char c = s_[j];
      if (c == '\\' && !raw) {
        // Skips the backslash together with the character behind it, so "a\"b" does not end at its
        // second quote. The jump may pass the end of the text, which the check at the top of the
        // loop catches. Whether the escape is valid is left to Unescape.
        j += 2;
        continue;
      }
      if (triple) {
        if (c == q && j + 2 < s_.size() + 0 && s_[j + 1] == q && s_[j + 2] == q) {
          body_end = j;
          j += 3;
          break;
        }
      } else {
        if (c == q) {
          body_end = j;
          j += 1;
          break;
        }
        // A literal in single quote marks has to end on its own line, raw or not; line breaks are
        // allowed in the triple form.
        if (c == '\n' || c == '\r') return SyntaxError{t->offset, "unterminated string literal"};
      }
      ++j;
    }
    i_ = j;
    std::string_view body = s_.substr(body_start, body_end - body_start);
    t->kind = bytes ? Tok::kBytes : Tok::kString;
    if (raw) {
      t->str.assign(body);
    } else {
      size_t bad = 0;
      std::string msg;
      if (!Unescape(body, bytes, &t->str, &bad, &msg))
        return SyntaxError{static_cast<int32_t>(body_start + bad), msg};
    }
    // Bytes literals are exempt, since an escape such as \xff puts a lone byte into them that is
    // no valid UTF-8.
    if (!bytes && !IsValidUtf8(t->str)) return SyntaxError{t->offset, "invalid UTF-8 in string literal"};
    return std::nullopt;
  }

  // Appends the decoded body to out and returns false at the first bad escape. The bad position is
  // the backslash counted from the start of b, and the caller adds the start of the body to get an
  // offset in the source.
  static bool Unescape(std::string_view b, bool bytes, std::string* out, size_t* bad, std::string* msg) {
    for (size_t i = 0; i < b.size();) {
      char c = b[i];
      if (c != '\\') {
        out->push_back(c);
        ++i;
        continue;
      }
      *bad = i;
      if (i + 1 >= b.size()) {
        *msg = "invalid escape sequence at end of string";
        return false;
      }
      char e = b[i + 1];
      i += 2;
      switch (e) {
        case 'a': out->push_back('\a'); continue;
        case 'b': out->push_back('\b'); continue;
        case 'f': out->push_back('\f'); continue;
        case 'n': out->push_back('\n'); continue;
        case 'r': out->push_back('\r'); continue;
        case 't': out->push_back('\t'); continue;
        case 'v': out->push_back('\v'); continue;
        case '\\': case '?': case '"': case '\'': case '`': out->push_back(e); continue;
        default: break;
      }
      uint32_t value = 0;
      if (e == 'x' || e == 'X') {
        // Exactly two digits are read: \x41 gives 4 * 16 + 1 = 65, the letter A, and a third digit
        // would be ordinary text.
        if (i + 2 > b.size() || !IsHex(b[i]) || !IsHex(b[i + 1])) {
          *msg = "invalid \\x escape sequence";
          return false;
        }
        value = static_cast<uint32_t>(HexVal(b[i]) * 16 + HexVal(b[i + 1]));
        i += 2;
      } else if (e == 'u' || e == 'U') {
        // Eight hex digits just fill a uint32_t, so value cannot wrap before the range check
        // below.
        size_t n = e == 'u' ? 4 : 8;
        if (bytes) {
          *msg = fmt::format("\\{} escape sequence is not allowed in bytes literals", e);
          return false;
        }
        if (i + n > b.size()) {
          *msg = fmt::format("invalid \\{} escape sequence", e);
          return false;
        }
        for (size_t k = 0; k < n; ++k) {
          if (!IsHex(b[i + k])) {
            *msg = fmt::format("invalid \\{} escape sequence", e);
            return false;
          }
          value = value * 16 + static_cast<uint32_t>(HexVal(b[i + k]));
        }
        i += n;
        // Surrogates and values above 0x10FFFF have no UTF-8 form, so they are refused before
        // AppendUtf8 sees them.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          *msg = "invalid Unicode code point in escape sequence";
          return false;
        }
      } else if (e >= '0' && e <= '3') {
        // Octal escapes take exactly three digits. With the first limited to 0 to 3, the largest
        // is \377 = 3 * 64 + 7 * 8 + 7 = 255, which still fits in a byte.
        if (i + 2 > b.size() || b[i] < '0' || b[i] > '7' || b[i + 1] < '0' || b[i + 1] > '7') {
          *msg = "invalid octal escape sequence";
          return false;
        }
        value = static_cast<uint32_t>((e - '0') * 64 + (b[i] - '0') * 8 + (b[i + 1] - '0'));
        i += 2;
      } else {
        *msg = fmt::format("invalid escape sequence '\\{}'", e);
        return false;
      }
      // The same escape means a byte in one kind of literal and a code point in the other: \xe9
      // adds the single byte E9 to bytes, but the two bytes C3 A9 to a string.
      if (bytes && e != 'u' && e != 'U') {
        out->push_back(static_cast<char>(value));
      } else {
        AppendUtf8(value, out);
      }
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// ---------------------------------------------------------------------------
// Parser

class Parser {
 public:
  Parser(std::vector<Token> tokens, const ParseOptions& opts) : toks_(std::move(tokens)), opts_(opts) {}

  std::unique_ptr<Expr> ParseAll() {
    auto e = ParseExpr();
    if (!e) return nullptr;
    // Without this check "a b" would be accepted as a, and the rest silently dropped.
    if (Cur().kind != Tok::kEof) return Fail(Cur().offset, fmt::format("extraneous input '{}'", Cur().text));
    return e;
  }

  const std::optional<SyntaxError>& error() const { return error_; }
  // An upper bound for the ids in the tree, not a count of nodes: nodes that are dropped on the
  // way, such as the names folded into a struct name, leave gaps.
  int64_t max_id() const { return next_id_ - 1; }

 private:
  const Token& Cur() const { return toks_[pos_]; }
  const Token& PeekTok(size_t k) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  bool At(Tok k) const { return Cur().kind == k; }
  bool Accept(Tok k) {
    if (!At(k)) return false;
    ++pos_;
    return true;
  }

  // The first error wins, so a caller that adds a more general message while unwinding cannot hide
  // the precise one. The nullptr_t result converts to an empty Expr pointer, which lets callers
  // report and return in one statement.
  std::nullptr_t Fail(int32_t offset, std::string msg) {
    if (!error_) error_ = SyntaxError{offset, std::move(msg)};
    return nullptr;
  }
  std::nullptr_t Unexpected(std::string_view expecting) {
    const Token& t = Cur();
    if (t.kind == Tok::kEof) return Fail(t.offset, fmt::format("mismatched input '<EOF>' expecting {}", expecting));
    return Fail(t.offset, fmt::format("mismatched input '{}' expecting {}", t.text, expecting));
  }
  bool Expect(Tok k, std::string_view what) {
    if (Accept(k)) return true;
    Unexpected(what);
    return false;
  }

  // Ids start at 1 and follow the order of creation, not the position in the text. In a + b the
  // operands get 1 and 2 and the operator 3, while in [a] the list gets 1 and its element 2.
  std::unique_ptr<Expr> New(ExprKind kind, int32_t offset) {
    auto e = std::make_unique<Expr>();
    e->id = next_id_++;
    e->kind = kind;
    e->offset = offset;
    return e;
  }
  std::unique_ptr<Expr> NewCall(int32_t offset, std::string fn, std::unique_ptr<Expr> a) {
    auto e = New(ExprKind::kCall, offset);
    e->name = std::move(fn);
    e->args.push_back(std::move(a));
    return e;
  }
  std::unique_ptr<Expr> NewCall(int32_t offset, std::string fn, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
    auto e = NewCall(offset, std::move(fn), std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // Counts the nesting of ParseExpr and ParseMember to protect the call stack. The counter is
  // raised even when the limit is exceeded, because the destructor lowers it in either case. A
  // pair of parentheses costs two levels: a needs 2 and (a) needs 4.
  struct DepthGuard {
    Parser* p;
    bool ok;
    explicit DepthGuard(Parser* parser) : p(parser), ok(++parser->depth_ <= parser->opts_.max_recursion_depth) {}
    ~DepthGuard() { --p->depth_; }
  };

  // Expr = ConditionalOr ["?" ConditionalOr ":" Expr]
  std::unique_ptr<Expr> ParseExpr() {
    DepthGuard g(this);
    if (!g.ok) return Fail(Cur().offset, "expression recursion limit exceeded");
    auto cond = ParseOr();
    if (!cond) return nullptr;
    if (!At(Tok::kQuestion)) return cond;
    int32_t off = Cur().offset;
    ++pos_;
    auto a = ParseOr();
    if (!a) return nullptr;
    if (!Expect(Tok::kColon, "':'")) return nullptr;
    // Recursing for the last branch makes the operator group to the right: a ? b : c ? d : e is a
    // ? b : (c ? d : e).
    auto b = ParseExpr();
    if (!b) return nullptr;
    auto e = New(ExprKind::kCall, off);
    e->name = "_?_:_";
    e->args.push_back(std::move(cond));
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // The loosest binary level. Each level reads its operands through the next tighter one, so a ||
  // b && c becomes _||_(a, _&&_(b, c)). The loop wraps what it has so far as the left operand,
  // which groups equal operators to the left.
  std::unique_ptr<Expr> ParseOr() {
    auto l = ParseAnd();
    while (l && At(Tok::kOr)) {
      int32_t off = Cur().offset;
      ++pos_;
      auto r = ParseAnd();
      if (!r) return nullptr;
      l = NewCall(off, "_||_", std::move(l), std::move(r));
    }
    return l;
  }

  std::unique_ptr<Expr> ParseAnd() {
    auto l = ParseRelation();
    while (l && At(Tok::kAnd)) {
      int32_t off = Cur().offset;
      ++pos_;
      auto r = ParseRelation();
      if (!r) return nullptr;
      l = NewCall(off, "_&&_", std::move(l), std::move(r));
    }
    return l;
  }

  // The seven relations share one precedence level: a == b < c is read as (a == b) < c.
  std::unique_ptr<Expr> ParseRelation() {
    auto l = ParseAddition();
    while (l) {
      const char* fn = nullptr;
      switch (Cur().kind) {
        case Tok::kLt: fn = "_<_"; break;
        case Tok::kLe: fn = "_<=_"; break;
        case Tok::kGt: fn = "_>_"; break;
        case Tok::kGe: fn = "_>=_"; break;
        case Tok::kEq: fn = "_==_"; break;
        case Tok::kNe: fn = "_!=_"; break;
        case Tok::kIn: fn = "@in"; break;
        default: break;
      }
      if (!fn) break;
      int32_t off = Cur().offset;
      ++pos_;
      auto r = ParseAddition();
      if (!r) return nullptr;
      l = NewCall(off, fn, std::move(l), std::move(r));
    }
    return l;
  }

  // Takes a minus that follows an operand as subtraction, so "a -1" is _-_(a, 1) and not a
  // followed by a literal. Grouping to the left makes 10 - 4 - 3 equal to 3.
  std::unique_ptr<Expr> ParseAddition() {
    auto l = ParseMultiplication();
    while (l && (At(Tok::kPlus) || At(Tok::kMinus))) {
      const char* fn = At(Tok::kPlus) ? "_+_" : "_-_";
      int32_t off = Cur().offset;
      ++pos_;
      auto r = ParseMultiplication();
      if (!r) return nullptr;
      l = NewCall(off, fn, std::move(l), std::move(r));
    }
    return l;
  }

  std::unique_ptr<Expr> ParseMultiplication() {
    auto l = ParseUnary();
    while (l && (At(Tok::kStar) || At(Tok::kSlash) || At(Tok::kPercent))) {
      const char* fn = At(Tok::kStar) ? "_*_" : At(Tok::kSlash) ? "_/_" : "_%_";
      int32_t off = Cur().offset;
      ++pos_;
      auto r = ParseUnary();
      if (!r) return nullptr;
      l = NewCall(off, fn, std::move(l), std::move(r));
    }
    return l;
  }

  // Unary = Member | "!" {"!"} Member | "-" {"-"} Member. A minus directly in
  // front of a numeric literal belongs to the literal (so that the smallest
  // int64 can be written).
  std::unique_ptr<Expr> ParseUnary() {
    if (At(Tok::kBang)) {
      std::vector<int32_t> ops;
      while (At(Tok::kBang)) {
        ops.push_back(Cur().offset);
        ++pos_;
      }
      auto m = ParseMember();
      if (!m) return nullptr;
      // Wraps from the innermost operator outwards, and each call keeps the offset of its own
      // sign. Repeated signs are not cancelled: !!a gives two nested calls.
      for (size_t k = ops.size(); k-- > 0;) m = NewCall(ops[k], "!_", std::move(m));
      return m;
    }
    if (At(Tok::kMinus)) {
      std::vector<int32_t> ops;
      while (At(Tok::kMinus)) {
        ops.push_back(Cur().offset);
        ++pos_;
      }
      // Unsigned literals are not folded, so -1u becomes a call of -_ on 1u. In --5 the second
      // minus goes to the literal and the first becomes a call.
      bool fold = At(Tok::kInt) || At(Tok::kDouble);
      if (fold) {
        --pos_;  // let the literal take the last minus
        ops.pop_back();
      }
      auto m = ParseMember();
      if (!m) return nullptr;
      for (size_t k = ops.size(); k-- > 0;) m = NewCall(ops[k], "-_", std::move(m));
      return m;
    }
    return ParseMember();
  }

  // Reads a primary and then its suffixes, each of which takes the expression so far as its target
  // or operand. Thus a.b[0].c() nests with the call outermost. As the suffixes bind tighter than a
  // sign, -x.y negates x.y.
  std::unique_ptr<Expr> ParseMember() {
    DepthGuard g(this);
    if (!g.ok) return Fail(Cur().offset, "expression recursion limit exceeded");
    auto e = ParsePrimary();
    while (e) {
      if (At(Tok::kDot)) {
        int32_t off = Cur().offset;
        ++pos_;
        const Token& id = Cur();
        if (id.kind != Tok::kIdent) return Unexpected("IDENTIFIER");
        std::string name(id.text);
        int32_t name_off = id.offset;
        ++pos_;
        if (At(Tok::kLParen)) {
          ++pos_;
          std::vector<std::unique_ptr<Expr>> args;
          if (!ParseExprList(Tok::kRParen, &args, "')'")) return nullptr;
          e = MemberCall(name_off, std::move(name), std::move(e), std::move(args));
        } else {
          auto s = New(ExprKind::kSelect, off);
          s->name = std::move(name);
          s->target = std::move(e);
          e = std::move(s);
        }
      } else if (At(Tok::kLBracket)) {
        int32_t off = Cur().offset;
        ++pos_;
        auto idx = ParseExpr();
        if (!idx) return nullptr;
        if (!Expect(Tok::kRBracket, "']'")) return nullptr;
        e = NewCall(off, "_[_]", std::move(e), std::move(idx));
      } else if (At(Tok::kLBrace) && IsQualifiedName(*e)) {
        int32_t off = Cur().offset;
        ++pos_;
        auto s = New(ExprKind::kStruct, off);
        s->name = QualifiedName(*e);
        if (!ParseFieldInits(s.get())) return nullptr;
        e = std::move(s);
      } else {
        break;
      }
    }
    return e;
  }

  // True for chains like a.b.c. A select marked by has() is a presence test and not a name, so it
  // is ruled out.
  static bool IsQualifiedName(const Expr& e) {
    if (e.kind == ExprKind::kIdent) return true;
    return e.kind == ExprKind::kSelect && !e.test_only && e.target && IsQualifiedName(*e.target);
  }
  static std::string QualifiedName(const Expr& e) {
    if (e.kind == ExprKind::kIdent) return e.name;
    return QualifiedName(*e.target) + "." + e.name;
  }

  // Starts behind the opening brace. The name at index i in field_names belongs to the value at
  // index i in args, so both must grow together. A trailing comma is allowed, and repeated names
  // are kept as written.
  bool ParseFieldInits(Expr* s) {
    if (Accept(Tok::kRBrace)) return true;
    while (true) {
      const Token& id = Cur();
      if (id.kind != Tok::kIdent) {
        Unexpected("IDENTIFIER");
        return false;
      }
      s->field_names.emplace_back(id.text);
      ++pos_;
      if (!Expect(Tok::kColon, "':'")) return false;
      auto v = ParseExpr();
      if (!v) return false;
      s->args.push_back(std::move(v));
      if (Accept(Tok::kComma)) {
        if (Accept(Tok::kRBrace)) return true;
        continue;
      }
      return Expect(Tok::kRBrace, "'}'");
    }
  }

  // Starts behind the opening bracket and consumes the closing one. With trailing set, [a, ] is
  // accepted; for call arguments f(a, ) fails, because an expression is expected after the comma.
  bool ParseExprList(Tok close, std::vector<std::unique_ptr<Expr>>* out, std::string_view what, bool trailing = false) {
    if (Accept(close)) return true;
    while (true) {
      auto e = ParseExpr();
      if (!e) return false;
      out->push_back(std::move(e));
      if (Accept(Tok::kComma)) {
        if (trailing && Accept(close)) return true;
        continue;
      }
      return Expect(close, what);
    }
  }

  std::unique_ptr<Expr> ParsePrimary() {
    const Token& t = Cur();
    switch (t.kind) {
      case Tok::kDot:
      case Tok::kIdent: {
        int32_t off = t.offset;
        // A leading dot stays part of the name, so .a yields the identifier ".a" with the offset
        // of the dot. Later name comparisons therefore see it as different from a.
        bool leading_dot = Accept(Tok::kDot);
        const Token& id = Cur();
        if (id.kind != Tok::kIdent) return Unexpected("IDENTIFIER");
        if (IsReserved(id.text)) return Fail(id.offset, fmt::format("reserved identifier: {}", id.text));
        std::string name = (leading_dot ? "." : "") + std::string(id.text);
        int32_t id_off = leading_dot ? off : id.offset;
        ++pos_;
        if (At(Tok::kLParen)) {
          ++pos_;
          std::vector<std::unique_ptr<Expr>> args;
          if (!ParseExprList(Tok::kRParen, &args, "')'")) return nullptr;
          return GlobalCall(id_off, std::move(name), std::move(args));
        }
        auto e = New(ExprKind::kIdent, id_off);
        e->name = std::move(name);
        return e;
      }
      case Tok::kLParen: {
        // Parentheses leave no node of their own. The inner expression is returned with its id and
        // offset, and the grouping survives in the shape of the tree.
        ++pos_;
        auto e = ParseExpr();
        if (!e) return nullptr;
        if (!Expect(Tok::kRParen, "')'")) return nullptr;
        return e;
      }
      case Tok::kLBracket: {
        auto e = New(ExprKind::kList, t.offset);
        ++pos_;
        if (!ParseExprList(Tok::kRBracket, &e->args, "']'", /*trailing=*/true)) return nullptr;
        return e;
      }
      case Tok::kLBrace: {
        auto e = New(ExprKind::kMap, t.offset);
        ++pos_;
        if (Accept(Tok::kRBrace)) return e;
        while (true) {
          auto k = ParseExpr();
          if (!k) return nullptr;
          if (!Expect(Tok::kColon, "':'")) return nullptr;
          auto v = ParseExpr();
          if (!v) return nullptr;
          // Keys and values alternate in args: {1: 2, 3: 4} is stored as 1, 2, 3, 4. Repeated keys
          // are not looked for here.
          e->args.push_back(std::move(k));
          e->args.push_back(std::move(v));
          if (Accept(Tok::kComma)) {
            if (Accept(Tok::kRBrace)) return e;
            continue;
          }
          if (!Expect(Tok::kRBrace, "'}'")) return nullptr;
          return e;
        }
      }
      case Tok::kMinus: {
        // Only reached through ParseUnary's literal folding.
        int32_t off = t.offset;
        ++pos_;
        const Token& n = Cur();
        auto e = New(ExprKind::kConst, off);
        if (n.kind == Tok::kInt) {
          // The magnitude may be one larger than for a positive literal. 9223372036854775808 does
          // not fit in int64_t before it is negated, so the smallest value is set directly.
          if (n.int_too_big || n.int_value > 9223372036854775808ULL)
            return Fail(off, fmt::format("invalid int literal '-{}'", n.text));
          e->constant.kind = Constant::Kind::kInt;
          e->constant.int_value = n.int_value == 9223372036854775808ULL ? std::numeric_limits<int64_t>::min()
                                                                         : -static_cast<int64_t>(n.int_value);
        } else {
          e->constant.kind = Constant::Kind::kDouble;
          e->constant.double_value = -n.double_value;
        }
        ++pos_;
        return e;
      }
      case Tok::kInt:
      case Tok::kUint:
      case Tok::kDouble:
      case Tok::kString:
      case Tok::kBytes:
      case Tok::kTrue:
      case Tok::kFalse:
      case Tok::kNull: {
        auto e = New(ExprKind::kConst, t.offset);
        Constant& c = e->constant;
        switch (t.kind) {
          case Tok::kInt:
            // Without a minus the largest literal is 9223372036854775807; one more is rejected
            // here, though the token itself could hold it.
            if (t.int_too_big || t.int_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
              return Fail(t.offset, fmt::format("invalid int literal '{}'", t.text));
            c.kind = Constant::Kind::kInt;
            c.int_value = static_cast<int64_t>(t.int_value);
            break;
          case Tok::kUint:
            if (t.int_too_big) return Fail(t.offset, fmt::format("invalid uint literal '{}'", t.text));
            c.kind = Constant::Kind::kUint;
            c.uint_value = t.int_value;
            break;
          case Tok::kDouble:
            c.kind = Constant::Kind::kDouble;
            c.double_value = t.double_value;
            break;
          case Tok::kString:
            c.kind = Constant::Kind::kString;
            c.string_value = t.str;
            break;
          case Tok::kBytes:
            c.kind = Constant::Kind::kBytes;
            c.string_value = t.str;
            break;
          case Tok::kTrue:
          case Tok::kFalse:
            c.kind = Constant::Kind::kBool;
            c.bool_value = t.kind == Tok::kTrue;
            break;
          default:
            c.kind = Constant::Kind::kNull;
            break;
        }
        ++pos_;
        return e;
      }
      case Tok::kEof:
        return Fail(t.offset, "unexpected end of input");
      default:
        return Fail(t.offset, fmt::format("mismatched input '{}'", t.text));
    }
  }

  // Global calls: the has() macro, otherwise a plain call.
  std::unique_ptr<Expr> GlobalCall(int32_t off, std::string name, std::vector<std::unique_ptr<Expr>> args) {
    // No call node is made: has(a.b) becomes the select a.b with test_only set. A select that is
    // already marked is refused, which rules out has(has(a.b)). With any other number of arguments
    // it is an ordinary call.
    if (name == "has" && args.size() == 1) {
      auto& a = args[0];
      if (a->kind != ExprKind::kSelect || a->test_only)
        return Fail(a->offset, "invalid argument to has() macro");
      a->test_only = true;
      return std::move(a);
    }
    auto e = New(ExprKind::kCall, off);
    e->name = std::move(name);
    e->args = std::move(args);
    return e;
  }

  // Receiver calls: the comprehension macros, otherwise a receiver call.
  std::unique_ptr<Expr> MemberCall(int32_t off, std::string name, std::unique_ptr<Expr> target,
                                   std::vector<std::unique_ptr<Expr>> args) {
    std::optional<MacroKind> macro;
    // A name counts as a macro only with the right number of arguments. The method list.map(x),
    // for example, stays a plain receiver call.
    if ((name == "all" || name == "exists" || name == "exists_one" || name == "filter") && args.size() == 2) {
      macro = name == "all" ? MacroKind::kAll
              : name == "exists" ? MacroKind::kExists
              : name == "exists_one" ? MacroKind::kExistsOne
                                     : MacroKind::kFilter;
    } else if (name == "map" && args.size() == 2) {
      macro = MacroKind::kMap;
    } else if (name == "map" && args.size() == 3) {
      macro = MacroKind::kMapFilter;
    }
    if (macro) {
      // The first argument names the loop variable and was parsed like any expression, so its form
      // is checked now. A name with a leading dot is refused too.
      if (args[0]->kind != ExprKind::kIdent || args[0]->name.starts_with("."))
        return Fail(args[0]->offset, "argument must be a simple name");
      auto e = New(ExprKind::kComprehension, off);
      e->macro = *macro;
      e->iter_var = args[0]->name;
      e->target = std::move(target);
      // The variable's node is dropped and the rest move down by one. After x.map(v, p, t) args
      // holds p and t.
      for (size_t k = 1; k < args.size(); ++k) e->args.push_back(std::move(args[k]));
      return e;
    }
    auto e = New(ExprKind::kCall, off);
    e->name = std::move(name);
    e->target = std::move(target);
    e->args = std::move(args);
    return e;
  }

  // Not changed after construction, which is why the parse methods may hold references to tokens
  // while pos_ moves on.
  std::vector<Token> toks_;
  // Held by reference, so the options have to outlive the Parser; in Parse they do, as both end
  // with the call.
  const ParseOptions& opts_;
  size_t pos_ = 0;
  int depth_ = 0;
  int64_t next_id_ = 1;
  std::optional<SyntaxError> error_;
};

}  // namespace

// The cheap checks on size, in bytes, and on encoding come before any token is made. The Source
// holds its own copy of the same text, so offsets from the Lexer and the Parser apply to it
// unchanged.
Result<ParsedExpr> Parse(std::string_view text, const ParseOptions& options) {
  auto source = std::make_shared<Source>(std::string(text));
  if (text.size() > options.max_expression_size)
    return Fail(source->FormatError(0, fmt::format("expression size {} exceeds the limit {}", text.size(),
                                                   options.max_expression_size)));
  if (!IsValidUtf8(text)) return Fail(source->FormatError(0, "Syntax error: expression is not valid UTF-8"));
  std::vector<Token> tokens;
  if (auto err = Lexer(text).Run(&tokens)) return Fail(source->FormatError(err->offset, "Syntax error: " + err->message));
  Parser p(std::move(tokens), options);
  auto root = p.ParseAll();
  if (!root) {
    // Relies on each null result having gone through Fail. A new path in the Parser that returns
    // null without an error would leave nothing to dereference here.
    const auto& err = *p.error();
    return Fail(source->FormatError(err.offset, "Syntax error: " + err.message));
  }
  // Long operator chains nest without recursing in the parser; bound the
  // tree's depth too, since checking and evaluation recurse over it.
  {
    // Walks the tree with its own stack instead of recursion, so a deep tree cannot exhaust the
    // call stack here. The root has depth 1, and a + b + c reaches 3, because each further
    // operator puts the earlier ones a level lower.
    std::vector<std::pair<const Expr*, int>> stack{{root.get(), 1}};
    while (!stack.empty()) {
      auto [e, depth] = stack.back();
      stack.pop_back();
      if (depth > options.max_recursion_depth)
        return Fail(source->FormatError(e->offset, "Syntax error: expression recursion limit exceeded"));
      if (e->target) stack.emplace_back(e->target.get(), depth + 1);
      for (const auto& a : e->args) stack.emplace_back(a.get(), depth + 1);
    }
  }
  ParsedExpr out;
  out.root = std::move(root);
  out.source = std::move(source);
  out.max_id = p.max_id();
  return out;
}

}  // namespace kelvane::cel
