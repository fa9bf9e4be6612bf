// The tokens of a CEL expression, as the parser reads them: literals decoded (escapes, numbers),
// identifiers and keywords told apart, comments and spaces left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::cel {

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

struct Token {
  Tok kind = Tok::kEof;
  int32_t offset = 0;
  std::string_view text;
  uint64_t int_value = 0;  // magnitude of integer literals
  double double_value = 0;
  std::string str;          // decoded string or bytes literal
  bool int_too_big = false; // the literal exceeds uint64
};

struct SyntaxError {
  int32_t offset;
  std::string message;
};

// The words CEL reserves, which are no identifiers.
bool IsReserved(std::string_view s);

// Appends every token of `text`, then one kEof token at its end; a malformed token stops it
// with the error at its offset.
std::optional<SyntaxError> Lex(std::string_view text, std::vector<Token>* out);

}  // namespace kelvane::cel
