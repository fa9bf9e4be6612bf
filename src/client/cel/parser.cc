/*
 * Turns CEL text into a tree of Expr nodes, or into one error message that points into the source.
 * Parse checks size and encoding, lexes the whole text, lets a Parser walk the tokens by recursive
 * descent, then measures the depth of the finished tree. Inside the Parser a null node or a false
 * parse result means that error_ is already set, so callers just pass the failure upward and the
 * first error is the one reported. Nodes carry byte offsets, which Source turns into a line and
 * column when an error is formatted.
 */
#include "cel/parser.h"

#include <fmt/format.h>

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cel/lexer.h"
#include "core/utf8.h"

namespace kelvane::cel {

// ---------------------------------------------------------------------------
// Expr

Expr::~Expr() {
  // Children are detached onto a list first, so each node dies childless and the
  // destructors never nest.
  std::vector<std::unique_ptr<Expr>> detached;
  // Entries of args must not be null, since the loop below dereferences whatever it pops; only
  // target is tested. Clearing args drops the emptied pointers, so the node is childless when its
  // own destructor runs.
  auto detach_children = [&detached](Expr& e) {
    if (e.target) detached.push_back(std::move(e.target));
    for (auto& a : e.args) detached.push_back(std::move(a));
    e.args.clear();
  };
  detach_children(*this);
  while (!detached.empty()) {
    // Moved out before the pop, because detach_children pushes onto the same vector and may
    // reallocate it.
    std::unique_ptr<Expr> e = std::move(detached.back());
    detached.pop_back();
    detach_children(*e);
  }
}

// ---------------------------------------------------------------------------
// Source

Source::Source(std::string text) : text_(std::move(text)) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') line_starts_.push_back(static_cast<int32_t>(i + 1));
}

void Source::LineColumn(int32_t offset, int* line, int* column) const {
  // Clamping keeps the loops below inside text_. An offset equal to the size is valid, as errors
  // at the end of input need it.
  if (offset < 0) offset = 0;
  if (static_cast<size_t>(offset) > text_.size()) offset = static_cast<int32_t>(text_.size());
  size_t l = 0;
  while (l + 1 < line_starts_.size() && line_starts_[l + 1] <= offset) ++l;
  *line = static_cast<int>(l) + 1;
  // Columns count code points: UTF-8 continuation bytes (10xxxxxx) do not advance the column, so a
  // two-byte letter takes one column.
  int col = 1;
  for (int32_t i = line_starts_[l]; i < offset; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++col;
  *column = col;
}

std::string Source::FormatError(int32_t offset, std::string_view message) const {
  int line = 0, col = 0;
  LineColumn(offset, &line, &col);
  std::string out = fmt::format("ERROR: <input>:{}:{}: {}", line, col, message);
  // LineColumn yields a line of at least 1, so the index is valid. The last line may have no
  // newline and then runs to the end of the text.
  size_t start = line_starts_[line - 1];
  size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  std::string_view snippet(text_.data() + start, end - start);
  // Show the line only when it is printable text (no other control characters).
  bool printable = IsValidUtf8(snippet);
  for (char c : snippet)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') printable = false;
  // A line that fails either test is left out, and the message keeps just its position and
  // wording. For column 4 the marker row is three dots and then the caret.
  if (printable) {
    out += "\n | ";
    out += snippet;
    out += "\n | ";
    out.append(static_cast<size_t>(col - 1), '.');
    out += '^';
  }
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// Parser

struct BinaryOperator {
  Tok token;
  // Backed by string literals, so ChainOperator can hold the view without owning the text.
  std::string_view function;
};

// One level of binary operators of equal precedence, all left-associative.
struct PrecedenceLevel {
  std::span<const BinaryOperator> operators;
  // && and || are associative, so a chain of them is built as a balanced tree: generated
  // filters join hundreds of terms, and the tree's depth is bounded.
  bool balanced;
};

constexpr BinaryOperator kOrOperators[] = {{Tok::kOr, "_||_"}};
constexpr BinaryOperator kAndOperators[] = {{Tok::kAnd, "_&&_"}};
// All relations share one level and join from the left, so a < b == c is (a < b) == c.
constexpr BinaryOperator kRelationOperators[] = {
    {Tok::kLt, "_<_"}, {Tok::kLe, "_<=_"}, {Tok::kGt, "_>_"},  {Tok::kGe, "_>=_"},
    {Tok::kEq, "_==_"}, {Tok::kNe, "_!=_"}, {Tok::kIn, "@in"}};
constexpr BinaryOperator kAdditionOperators[] = {{Tok::kPlus, "_+_"}, {Tok::kMinus, "_-_"}};
constexpr BinaryOperator kMultiplicationOperators[] = {
    {Tok::kStar, "_*_"}, {Tok::kSlash, "_/_"}, {Tok::kPercent, "_%_"}};

// Loosest first: the operands of each level are expressions of the next one, those of the
// last level are unary expressions.
constexpr PrecedenceLevel kPrecedenceLevels[] = {
    {kOrOperators, true},
    {kAndOperators, true},
    {kRelationOperators, false},
    {kAdditionOperators, false},
    {kMultiplicationOperators, false},
};

// The magnitude of the smallest int64, which only a negative literal can have.
constexpr uint64_t kMinInt64Magnitude = uint64_t{1} << 63;

// Each parse method starts at the current token and, on success, leaves the position just behind
// what it consumed. An object serves one parse: position, ids and error are not reset.
class Parser {
 public:
  // The token list must not be empty, since Cur indexes it without a test. The options are kept by
  // reference and must outlive the parser.
  Parser(std::vector<Token> tokens, const ParseOptions& opts) : toks_(std::move(tokens)), opts_(opts) {}

  // ParseExpr stops at the first token it cannot use, so leftovers have to be caught here: for "a
  // b" it returns a, and b is reported as extraneous.
  std::unique_ptr<Expr> ParseAll() {
    auto e = ParseExpr();
    if (!e) return nullptr;
    if (!At(Tok::kEof)) return Fail(Cur().offset, fmt::format("extraneous input '{}'", Cur().text));
    return e;
  }

  const std::optional<SyntaxError>& error() const { return error_; }
  // An upper bound, not a count: ids start at 1, and some belong to nodes that were dropped, such
  // as those of a message type name or a macro variable.
  int64_t max_id() const { return next_id_ - 1; }

 private:
  // The token list ends with kEof, and the position never moves past it.
  const Token& Cur() const { return toks_[pos_]; }
  void Advance() {
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  bool At(Tok k) const { return Cur().kind == k; }
  bool Accept(Tok k) {
    if (!At(k)) return false;
    Advance();
    return true;
  }

  // Returns nullptr so that a method with a pointer result can fail in one statement. An error
  // already recorded is kept.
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

  // Ids follow the order of creation. A list literal is made before its elements and has a lower
  // id than they do; an operator call is made after its operands and has a higher one.
  std::unique_ptr<Expr> New(ExprKind kind, int32_t offset) {
    auto e = std::make_unique<Expr>();
    e->id = next_id_++;
    e->kind = kind;
    e->offset = offset;
    return e;
  }
  std::unique_ptr<Expr> NewCall(int32_t offset, std::string_view fn, std::unique_ptr<Expr> a) {
    auto e = New(ExprKind::kCall, offset);
    e->name = std::string(fn);
    e->args.push_back(std::move(a));
    return e;
  }
  std::unique_ptr<Expr> NewCall(int32_t offset, std::string_view fn, std::unique_ptr<Expr> a,
                                std::unique_ptr<Expr> b) {
    auto e = NewCall(offset, fn, std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // Counts nested ParseExpr and ParseMember calls. The counter rises even when the check fails,
  // and the destructor always lowers it, so it stays balanced. A plain x reaches 2 and each pair
  // of parentheses adds 2: with a limit of 250, 124 pairs pass and 125 fail.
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
    auto cond = ParseBinary(0);
    if (!cond || !At(Tok::kQuestion)) return cond;
    int32_t offset = Cur().offset;
    Advance();
    auto then = ParseBinary(0);
    if (!then || !Expect(Tok::kColon, "':'")) return nullptr;
    // Only the last branch recurses into ParseExpr, which makes the operator right-associative: a
    // ? b : c ? d : e is a ? b : (c ? d : e). A conditional in the condition or the middle branch
    // needs parentheses.
    auto otherwise = ParseExpr();
    if (!otherwise) return nullptr;
    auto e = New(ExprKind::kCall, offset);
    e->name = "_?_:_";
    e->args.push_back(std::move(cond));
    e->args.push_back(std::move(then));
    e->args.push_back(std::move(otherwise));
    return e;
  }

  // An operator of a chain, standing between operands k and k + 1.
  struct ChainOperator {
    int32_t offset;
    std::string_view function;
  };

  // Consumes nothing. The result points into a static table, so it stays valid after Advance.
  const BinaryOperator* MatchOperator(const PrecedenceLevel& level) const {
    for (const BinaryOperator& op : level.operators)
      if (At(op.token)) return &op;
    return nullptr;
  }

  // A chain of operands joined by the operators of kPrecedenceLevels[level].
  std::unique_ptr<Expr> ParseBinary(size_t level) {
    // Tighter levels are finished first: in a + b * c, the operand to the right of + comes back as
    // the complete product.
    if (level == std::size(kPrecedenceLevels)) return ParseUnary();
    const PrecedenceLevel& precedence = kPrecedenceLevels[level];
    auto first = ParseBinary(level + 1);
    // Without an operator of this level the operand goes up unchanged, so a lone x gets no extra
    // nodes.
    if (!first || !MatchOperator(precedence)) return first;
    std::vector<std::unique_ptr<Expr>> operands;
    std::vector<ChainOperator> operators;
    operands.push_back(std::move(first));
    while (const BinaryOperator* op = MatchOperator(precedence)) {
      operators.push_back({Cur().offset, op->function});
      Advance();
      auto operand = ParseBinary(level + 1);
      if (!operand) return nullptr;
      operands.push_back(std::move(operand));
    }
    // The loop adds one operand per operator, so there are at least two operands and always one
    // more than operators. Both joins index by that rule.
    if (precedence.balanced) return JoinBalanced(operands, operators, 0, operands.size());
    return JoinLeft(operands, operators);
  }

  // ((a op b) op c) op d
  std::unique_ptr<Expr> JoinLeft(std::vector<std::unique_ptr<Expr>>& operands,
                                 const std::vector<ChainOperator>& operators) {
    // The tree so far becomes the left argument of each new call, so the depth equals the number
    // of operands: a - b - c has depth 3.
    auto tree = std::move(operands[0]);
    for (size_t k = 0; k < operators.size(); ++k)
      tree = NewCall(operators[k].offset, operators[k].function, std::move(tree), std::move(operands[k + 1]));
    return tree;
  }

  // Joins operands [begin, end) split at the middle, so the depth grows with the logarithm of
  // the chain's length.
  std::unique_ptr<Expr> JoinBalanced(std::vector<std::unique_ptr<Expr>>& operands,
                                     const std::vector<ChainOperator>& operators, size_t begin, size_t end) {
    if (end - begin == 1) return std::move(operands[begin]);
    // The range holds two or more operands here, so neither half is empty, and operators[middle -
    // 1] stands between them. Four operands split at 2 and give (a || b) || (c || d); 1000
    // operands give a depth of 11.
    size_t middle = begin + (end - begin) / 2;
    auto left = JoinBalanced(operands, operators, begin, middle);
    auto right = JoinBalanced(operands, operators, middle, end);
    const ChainOperator& op = operators[middle - 1];
    return NewCall(op.offset, op.function, std::move(left), std::move(right));
  }

  // Unary = Member | "!" {"!"} Member | "-" {"-"} Member, and the two kinds of prefix may
  // follow each other: "!-x" is !(-x). A minus directly in front of an int or double literal
  // belongs to the literal, so that the smallest int64 can be written.
  std::unique_ptr<Expr> ParseUnary() {
    struct Prefix {
      int32_t offset;
      Tok kind;
    };
    std::vector<Prefix> prefixes;
    while (At(Tok::kBang) || At(Tok::kMinus)) {
      prefixes.push_back({Cur().offset, Cur().kind});
      Advance();
    }
    std::optional<int32_t> literal_sign;
    // Only the minus next to the number is taken: --5 is a negation of the literal -5. A uint is
    // not joined with its sign, so -5u stays a call.
    if (!prefixes.empty() && prefixes.back().kind == Tok::kMinus && (At(Tok::kInt) || At(Tok::kDouble))) {
      literal_sign = prefixes.back().offset;
      prefixes.pop_back();
    }
    auto operand = ParseMember(literal_sign);
    if (!operand) return nullptr;
    // Walked backwards so that the prefix nearest the operand is the innermost call: !-x builds -_
    // around x, then !_ around that.
    for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p)
      operand = NewCall(p->offset, p->kind == Tok::kBang ? "!_" : "-_", std::move(operand));
    return operand;
  }

  // Member = Primary, then any number of selections, receiver calls, indexes and message
  // literals. `literal_sign` is the offset of a minus that belongs to the number ahead.
  std::unique_ptr<Expr> ParseMember(std::optional<int32_t> literal_sign) {
    DepthGuard g(this);
    if (!g.ok) return Fail(Cur().offset, "expression recursion limit exceeded");
    // A signed literal is complete before any suffix is read, so -5[0] indexes -5, while -x[0]
    // negates x[0].
    auto e = literal_sign ? ParseNegativeNumber(*literal_sign) : ParsePrimary();
    // A failed suffix makes e null and ends the loop. A brace opens a message literal only after a
    // dotted name; otherwise it is left to the caller.
    while (e) {
      if (At(Tok::kDot)) {
        e = ParseSelection(std::move(e));
      } else if (At(Tok::kLBracket)) {
        e = ParseIndex(std::move(e));
      } else if (At(Tok::kLBrace) && IsQualifiedName(*e)) {
        e = ParseMessageLiteral(std::move(e));
      } else {
        break;
      }
    }
    return e;
  }

  // "." SELECTOR ["(" [ExprList] ")"] after `target`.
  std::unique_ptr<Expr> ParseSelection(std::unique_ptr<Expr> target) {
    int32_t dot_offset = Cur().offset;
    Advance();
    // The reference survives Advance, which moves pos_ and leaves toks_ alone. IsReserved is not
    // asked here, unlike in ParseNameOrCall, so a selector may be a reserved word if it was lexed
    // as kIdent.
    const Token& id = Cur();
    if (id.kind != Tok::kIdent) return Unexpected("IDENTIFIER");
    std::string name(id.text);
    int32_t name_offset = id.offset;
    Advance();
    if (Accept(Tok::kLParen)) {
      std::vector<std::unique_ptr<Expr>> args;
      if (!ParseExprList(Tok::kRParen, &args, "')'")) return nullptr;
      return MemberCall(name_offset, std::move(name), std::move(target), std::move(args));
    }
    auto select = New(ExprKind::kSelect, dot_offset);
    select->name = std::move(name);
    select->target = std::move(target);
    return select;
  }

  // "[" Expr "]" after `target`.
  std::unique_ptr<Expr> ParseIndex(std::unique_ptr<Expr> target) {
    int32_t offset = Cur().offset;
    Advance();
    auto index = ParseExpr();
    if (!index || !Expect(Tok::kRBracket, "']'")) return nullptr;
    return NewCall(offset, "_[_]", std::move(target), std::move(index));
  }

  // "{" [FieldInits] [","] "}" after a qualified message name.
  std::unique_ptr<Expr> ParseMessageLiteral(std::unique_ptr<Expr> type_name) {
    auto message = New(ExprKind::kStruct, Cur().offset);
    Advance();
    // The name nodes are flattened into one dotted string and freed on return.
    message->name = QualifiedName(*type_name);
    if (!ParseFieldInits(message.get())) return nullptr;
    return message;
  }

  // Accepts an identifier or a chain of selections on one; the result of has() is refused through
  // test_only. QualifiedName follows target without a null test, so it may only be called once
  // this has returned true.
  static bool IsQualifiedName(const Expr& e) {
    if (e.kind == ExprKind::kIdent) return true;
    return e.kind == ExprKind::kSelect && !e.test_only && e.target && IsQualifiedName(*e.target);
  }
  static std::string QualifiedName(const Expr& e) {
    if (e.kind == ExprKind::kIdent) return e.name;
    return QualifiedName(*e.target) + "." + e.name;
  }

  // Expects the opening brace to be consumed. On success field_names[i] belongs to args[i].
  // Repeated names are kept, and one trailing comma is allowed after a field.
  bool ParseFieldInits(Expr* s) {
    if (Accept(Tok::kRBrace)) return true;
    while (true) {
      const Token& id = Cur();
      if (id.kind != Tok::kIdent) {
        Unexpected("IDENTIFIER");
        return false;
      }
      s->field_names.emplace_back(id.text);
      Advance();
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

  // Expects the opening bracket to be consumed and consumes the closing one. With trailing set,
  // [1, 2,] is accepted; in f(1, 2,) the comma leads back to ParseExpr, which fails at the
  // parenthesis.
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
      case Tok::kIdent: return ParseNameOrCall();
      case Tok::kLParen: return ParseParenthesized();
      case Tok::kLBracket: return ParseListLiteral();
      case Tok::kLBrace: return ParseMapLiteral();
      case Tok::kInt:
      case Tok::kUint:
      case Tok::kDouble:
      case Tok::kString:
      case Tok::kBytes:
      case Tok::kTrue:
      case Tok::kFalse:
      case Tok::kNull: return ParseLiteral();
      case Tok::kEof: return Fail(t.offset, "unexpected end of input");
      default: return Fail(t.offset, fmt::format("mismatched input '{}'", t.text));
    }
  }

  // ["."] IDENT ["(" [ExprList] ")"]
  std::unique_ptr<Expr> ParseNameOrCall() {
    int32_t offset = Cur().offset;
    bool leading_dot = Accept(Tok::kDot);
    const Token& id = Cur();
    if (id.kind != Tok::kIdent) return Unexpected("IDENTIFIER");
    if (IsReserved(id.text)) return Fail(id.offset, fmt::format("reserved identifier: {}", id.text));
    // The dot stays in the name: .a.b is a selection of b on the identifier .a. It also keeps
    // .has(x.y) from matching the macro in GlobalCall.
    std::string name = (leading_dot ? "." : "") + std::string(id.text);
    if (!leading_dot) offset = id.offset;
    Advance();
    if (Accept(Tok::kLParen)) {
      std::vector<std::unique_ptr<Expr>> args;
      if (!ParseExprList(Tok::kRParen, &args, "')'")) return nullptr;
      return GlobalCall(offset, std::move(name), std::move(args));
    }
    auto e = New(ExprKind::kIdent, offset);
    e->name = std::move(name);
    return e;
  }

  // Parentheses leave no node of their own, so (a.b) is the same selection as a.b and has()
  // accepts it too.
  std::unique_ptr<Expr> ParseParenthesized() {
    Advance();
    auto e = ParseExpr();
    if (!e || !Expect(Tok::kRParen, "')'")) return nullptr;
    return e;
  }

  std::unique_ptr<Expr> ParseListLiteral() {
    auto list = New(ExprKind::kList, Cur().offset);
    Advance();
    if (!ParseExprList(Tok::kRBracket, &list->args, "']'", /*trailing=*/true)) return nullptr;
    return list;
  }

  // "{" [MapInits] [","] "}": keys and values alternate in args.
  std::unique_ptr<Expr> ParseMapLiteral() {
    auto map = New(ExprKind::kMap, Cur().offset);
    Advance();
    if (Accept(Tok::kRBrace)) return map;
    while (true) {
      auto key = ParseExpr();
      if (!key || !Expect(Tok::kColon, "':'")) return nullptr;
      auto value = ParseExpr();
      if (!value) return nullptr;
      // Added as a pair once both have parsed, so the length of args stays even: {1: 2, 3: 4}
      // gives 1, 2, 3, 4. Duplicate keys are kept.
      map->args.push_back(std::move(key));
      map->args.push_back(std::move(value));
      if (!Accept(Tok::kComma)) break;
      if (Accept(Tok::kRBrace)) return map;
    }
    if (!Expect(Tok::kRBrace, "'}'")) return nullptr;
    return map;
  }

  std::unique_ptr<Expr> ParseLiteral() {
    const Token& t = Cur();
    auto e = New(ExprKind::kConst, t.offset);
    Constant& c = e->constant;
    switch (t.kind) {
      case Tok::kInt:
        // A magnitude of 2^63 fails here and passes only in ParseNegativeNumber:
        // 9223372036854775808 is an error, but the same digits after a minus are valid.
        if (t.int_too_big || t.int_value >= kMinInt64Magnitude)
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
      case Tok::kBytes:
        c.kind = t.kind == Tok::kString ? Constant::Kind::kString : Constant::Kind::kBytes;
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
    Advance();
    return e;
  }

  // The int or double literal ahead, negated by the minus sign at `sign_offset`.
  std::unique_ptr<Expr> ParseNegativeNumber(int32_t sign_offset) {
    const Token& t = Cur();
    auto e = New(ExprKind::kConst, sign_offset);
    Constant& c = e->constant;
    if (t.kind == Tok::kInt) {
      if (t.int_too_big || t.int_value > kMinInt64Magnitude)
        return Fail(sign_offset, fmt::format("invalid int literal '-{}'", t.text));
      c.kind = Constant::Kind::kInt;
      // Subtracting as unsigned avoids signed overflow: 5 becomes 2^64 - 5, which casts to -5.
      c.int_value = static_cast<int64_t>(uint64_t{0} - t.int_value);  // wraps to INT64_MIN for 2^63
    } else if (t.kind == Tok::kDouble) {
      c.kind = Constant::Kind::kDouble;
      c.double_value = -t.double_value;
    } else {
      return Unexpected("a number");
    }
    Advance();
    return e;
  }

  // Global calls: the has() macro, otherwise a plain call.
  std::unique_ptr<Expr> GlobalCall(int32_t off, std::string name, std::vector<std::unique_ptr<Expr>> args) {
    if (name == "has" && args.size() == 1) {
      auto& a = args[0];
      if (a->kind != ExprKind::kSelect || a->test_only)
        return Fail(a->offset, "invalid argument to has() macro");
      // The selection itself turns into the presence test and no call node is made. The mark also
      // makes has(has(a.b)) an error. With another number of arguments, has is a plain call.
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
    // Macros are told by name and argument count, after the arguments were parsed as ordinary
    // expressions. A map with one argument therefore stays a receiver call.
    std::optional<MacroKind> macro;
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
      if (args[0]->kind != ExprKind::kIdent || args[0]->name.starts_with("."))
        return Fail(args[0]->offset, "argument must be a simple name");
      auto e = New(ExprKind::kComprehension, off);
      e->macro = *macro;
      e->iter_var = args[0]->name;
      e->target = std::move(target);
      // The first argument lives on only as iter_var, and the rest keep their order: l.map(v, p,
      // t) leaves p and t in args.
      for (size_t k = 1; k < args.size(); ++k) e->args.push_back(std::move(args[k]));
      return e;
    }
    auto e = New(ExprKind::kCall, off);
    e->name = std::move(name);
    e->target = std::move(target);
    e->args = std::move(args);
    return e;
  }

  std::vector<Token> toks_;
  const ParseOptions& opts_;
  size_t pos_ = 0;  // always < toks_.size()
  int depth_ = 0;
  int64_t next_id_ = 1;
  std::optional<SyntaxError> error_;
};

// Long operator chains and runs of prefix operators nest without recursing in the parser; the
// tree's depth is bounded too, since checking and evaluation recurse over it.
const Expr* NodeDeeperThan(const Expr& root, int limit) {
  std::vector<std::pair<const Expr*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    // Copied, not bound by reference, because pop_back and emplace_back invalidate the entry.
    auto [e, depth] = stack.back();
    stack.pop_back();
    if (depth > limit) return e;
    if (e->target) stack.emplace_back(e->target.get(), depth + 1);
    for (const auto& a : e->args) stack.emplace_back(a.get(), depth + 1);
  }
  return nullptr;
}

}  // namespace

// The source is built first because even the size error is formatted through it. Size is counted
// in bytes, and a text of exactly the limit passes. UTF-8 is checked before lexing.
Result<ParsedExpr> Parse(std::string_view text, const ParseOptions& options) {
  auto source = std::make_shared<Source>(std::string(text));
  if (text.size() > options.max_expression_size)
    return Fail(source->FormatError(0, fmt::format("expression size {} exceeds the limit {}", text.size(),
                                                   options.max_expression_size)));
  if (!IsValidUtf8(text)) return Fail(source->FormatError(0, "Syntax error: expression is not valid UTF-8"));
  std::vector<Token> tokens;
  if (auto err = Lex(text, &tokens)) return Fail(source->FormatError(err->offset, "Syntax error: " + err->message));
  Parser p(std::move(tokens), options);
  auto root = p.ParseAll();
  if (!root) {
    // Relies on every null result having gone through Parser::Fail; otherwise the optional would
    // be empty here.
    const auto& err = *p.error();
    return Fail(source->FormatError(err.offset, "Syntax error: " + err.message));
  }
  // DepthGuard does not see depth built by loops: 251 terms joined by + parse at a guard depth of
  // 2 but make a tree 251 deep, one over a limit of 250.
  if (const Expr* deep = NodeDeeperThan(*root, options.max_recursion_depth))
    return Fail(source->FormatError(deep->offset, "Syntax error: expression recursion limit exceeded"));
  ParsedExpr out;
  out.root = std::move(root);
  out.source = std::move(source);
  out.max_id = p.max_id();
  return out;
}

}  // namespace kelvane::cel
