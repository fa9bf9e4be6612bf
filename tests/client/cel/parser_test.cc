// Lexer and parser: literal forms, precedence, macros, errors with positions.
#include "cel/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cel/cel.h"

namespace kelvane::cel {
namespace {

// Checks parsing both through results and through the shape of the tree. CompileAndEvaluate takes
// source through the whole pipeline in a fresh Env and returns the Value, with failures turned
// into error Values. ParseError calls Parse alone and gives the error text, or an empty string on
// success. Tree and Depth walk the parsed expression for the cases where a value would not reveal
// how operators were grouped or how deep the nesting went.
Value CompileAndEvaluate(std::string_view expr) {
  Env env;
  auto ast = env.Compile(expr);
  if (!ast) return Value::Error(ast.error().message());
  auto program = env.Program(*ast);
  if (!program) return Value::Error(program.error().message());
  return program->Evaluate(Activation());
}

// Stops before the checker, so undeclared names such as a.b are no error here.
std::string ParseError(std::string_view expr) {
  auto r = Parse(expr);
  return r ? std::string() : r.error().message();
}

// The parsed tree in call notation: "_&&_(a, !_(b))", "x.f(1)", "a.b".
std::string Tree(const Expr& e) {
  switch (e.kind) {
    case ExprKind::kConst:
      switch (e.constant.kind) {
        case Constant::Kind::kInt: return std::to_string(e.constant.int_value);
        case Constant::Kind::kDouble: return std::to_string(e.constant.double_value);
        // Other constants, uint among them, print as "const", which is why -1u is expected as
        // "-_(const)".
        default: return "const";
      }
    case ExprKind::kIdent: return e.name;
    case ExprKind::kSelect: return Tree(*e.target) + "." + e.name;
    case ExprKind::kCall: {
      // A target marks a method call, x.f(1). Operators are calls without a target, under names
      // such as _&&_ or !_.
      std::string out = e.target ? Tree(*e.target) + "." + e.name + "(" : e.name + "(";
      for (size_t i = 0; i < e.args.size(); ++i) out += (i ? ", " : "") + Tree(*e.args[i]);
      return out + ")";
    }
    default: return "other";
  }
}

// Returns the error text when parsing fails, so a mismatch in a test shows the reason.
std::string Tree(std::string_view expr) {
  auto r = Parse(expr);
  return r ? Tree(*r->root) : r.error().message();
}

// A leaf counts as 1, so a && b is 2. Only target and args are followed, which covers selections,
// calls and operators but not what lies inside lists or comprehensions.
int Depth(const Expr& e) {
  int deepest = 0;
  if (e.target) deepest = Depth(*e.target);
  for (const auto& a : e.args) deepest = std::max(deepest, Depth(*a));
  return deepest + 1;
}

TEST(CelParser, IntegerLiterals) {
  EXPECT_EQ(CompileAndEvaluate("0x1F").int_value(), 31);
  EXPECT_EQ(CompileAndEvaluate("0x1Fu").uint_value(), 31u);
  EXPECT_EQ(CompileAndEvaluate("18446744073709551615u").uint_value(), 18446744073709551615ull);
  // The digits alone exceed the int64 maximum, as the next check shows, so the minus must be taken
  // together with the literal before the range is tested.
  EXPECT_EQ(CompileAndEvaluate("-9223372036854775808").int_value(), INT64_MIN);
  EXPECT_NE(ParseError("9223372036854775808"), "");
  EXPECT_NE(ParseError("18446744073709551616u"), "");
}

TEST(CelParser, DoubleLiterals) {
  EXPECT_DOUBLE_EQ(CompileAndEvaluate(".5").double_value(), 0.5);
  EXPECT_DOUBLE_EQ(CompileAndEvaluate("1e3").double_value(), 1000);
  EXPECT_DOUBLE_EQ(CompileAndEvaluate("2.5E-1").double_value(), 0.25);
  EXPECT_DOUBLE_EQ(CompileAndEvaluate("-1.5").double_value(), -1.5);
  // The kind is checked because a whole-number double could otherwise pass for an int.
  EXPECT_EQ(CompileAndEvaluate("1.0").kind(), ValueKind::kDouble);
}

TEST(CelParser, StringLiterals) {
  EXPECT_EQ(CompileAndEvaluate(R"("a\tb")").string_value(), "a\tb");
  // Four spellings of the letter A: hex 41, octal 101 and the short and long Unicode escapes. The
  // C++ raw string leaves the backslashes for the CEL lexer.
  EXPECT_EQ(CompileAndEvaluate(R"('\x41\101\u0041\U00000041')").string_value(), "AAAA");
  EXPECT_EQ(CompileAndEvaluate(R"(r'\n')").string_value(), "\\n");
  EXPECT_EQ(CompileAndEvaluate("'''a\nb'''").string_value(), "a\nb");
  EXPECT_EQ(CompileAndEvaluate(R"("""x"y""")").string_value(), "x\"y");
  // In a bytes literal an escape is one raw byte. In the string literal below, the same \377 is a
  // code point and becomes two bytes of UTF-8.
  EXPECT_EQ(CompileAndEvaluate(R"(b'\xff\377')").string_value(), "\xff\xff");
  EXPECT_EQ(CompileAndEvaluate(R"('\377')").string_value(), "\xc3\xbf");  // code point 255
  EXPECT_NE(ParseError(R"('\s')"), "");
  EXPECT_NE(ParseError(R"('\uD83D')"), "");  // surrogate
  EXPECT_NE(ParseError("'abc"), "");
  // The C++ \n puts a real line break in the source, which only triple-quoted literals accept.
  EXPECT_NE(ParseError("'a\nb'"), "");
}

// The operands are picked so that wrong grouping changes the result: 10 - 4 - 3 is 3 from the left
// but 9 from the right, and true || false && false would be false if || bound tighter.
TEST(CelParser, Precedence) {
  EXPECT_EQ(CompileAndEvaluate("1 + 2 * 3").int_value(), 7);
  EXPECT_EQ(CompileAndEvaluate("(1 + 2) * 3").int_value(), 9);
  EXPECT_EQ(CompileAndEvaluate("10 - 4 - 3").int_value(), 3);
  EXPECT_EQ(CompileAndEvaluate("-2 * 3").int_value(), -6);
  EXPECT_TRUE(CompileAndEvaluate("1 < 2 == true").IsTrue());
  EXPECT_TRUE(CompileAndEvaluate("true || false && false").IsTrue());
  EXPECT_EQ(CompileAndEvaluate("false ? 1 : true ? 2 : 3").int_value(), 2);
  EXPECT_TRUE(CompileAndEvaluate("!false && 2 in [1, 2]").IsTrue());
  EXPECT_EQ(CompileAndEvaluate("[1, 2, 3][1 + 1]").int_value(), 3);
  EXPECT_EQ(CompileAndEvaluate("{'a': {'b': 5}}.a.b").int_value(), 5);
  EXPECT_EQ(CompileAndEvaluate("[1, 2,].size()").int_value(), 2);  // trailing comma
}

// A minus directly before a signed number becomes part of the literal; anywhere else it is an
// operator call. So --1 is one call around the literal -1, and in -7-!-x the second minus is
// binary. Selection binds tighter than the prefix, which gives -_(x.y).
TEST(CelParser, PrefixOperators) {
  struct Case {
    const char* expr;
    const char* tree;
  };
  // The list type is spelled out because a loop cannot deduce it from nested braces.
  for (const Case& c : std::initializer_list<Case>{
           {"-1", "-1"},
           {"--1", "-_(-1)"},
           {"-x", "-_(x)"},
           {"!-1", "!_(-1)"},
           {"!-x", "!_(-_(x))"},
           {"-!x", "-_(!_(x))"},
           {"!!-x", "!_(!_(-_(x)))"},
           {"-1u", "-_(const)"},  // no negative uint literal
           {"-x.y", "-_(x.y)"},
           {"-7-!-x", "_-_(-7, !_(-_(x)))"},
       })
    EXPECT_EQ(Tree(c.expr), c.tree) << c.expr;
  // A minus with no number behind it stays an operator, so the operand is checked.
  Env env;
  auto ast = env.Compile("!-x");
  ASSERT_FALSE(ast);
  EXPECT_NE(ast.error().message().find("undeclared reference to 'x'"), std::string::npos) << ast.error().message();
}

// Prefix operators at the end of the input once made the parser read past its tokens.
TEST(CelParser, PrefixOperatorsWithoutOperand) {
  for (const char* expr : {"!-", "(!-", "-7-!-", "-", "!", "--", "-!-", "!-)", "[!-]", "a.b(-", "{-:-}"}) {
    std::string e = ParseError(expr);
    EXPECT_NE(e.find("Syntax error"), std::string::npos) << expr << " gave " << e;
  }
  // The input has two characters, so the end of input is reported one past them, at column 3.
  EXPECT_NE(ParseError("!-").find("<input>:1:3: Syntax error: unexpected end of input"), std::string::npos);
}

TEST(CelParser, CommentsAndWhitespace) {
  // The comment ends at the line break, so the 2 after it still belongs to the expression.
  EXPECT_EQ(CompileAndEvaluate("1 + // one\n 2").int_value(), 3);
}

TEST(CelParser, ReservedWords) {
  EXPECT_NE(ParseError("if"), "");
  EXPECT_NE(ParseError("package.x"), "");
  EXPECT_EQ(ParseError("{'var': 1}.var"), "");  // allowed as a selector
  // Unlike var, true is a literal and is refused even after a dot.
  EXPECT_NE(ParseError("a.true"), "");
}

TEST(CelParser, ErrorsCarryLineAndColumn) {
  std::string e = ParseError("1 + ");
  EXPECT_NE(e.find("<input>:1:5:"), std::string::npos) << e;
  EXPECT_NE(e.find("Syntax error"), std::string::npos) << e;
  e = ParseError("a &&\n  b ==");
  EXPECT_NE(e.find("<input>:2:7:"), std::string::npos) << e;
  e = ParseError("'é' # 1");
  // The é counts once, so # is at column 5; counted in bytes it would be at 6.
  EXPECT_NE(e.find("<input>:1:5:"), std::string::npos) << e;  // columns count code points
  // has() needs a field selection as its argument, and the parser itself rejects a bare name.
  e = ParseError("has(a)");
  EXPECT_NE(e.find("has()"), std::string::npos) << e;
}

// The parser expands macros, so all() comes out as a comprehension node and has() as a selection
// flagged test_only, which asks for presence instead of the value. The first argument of all()
// must be a plain name, because it becomes the loop variable.
TEST(CelParser, Macros) {
  auto p = Parse("x.all(y, y > 0)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kComprehension);
  EXPECT_EQ(p->root->iter_var, "y");
  p = Parse("has(a.b)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kSelect);
  EXPECT_TRUE(p->root->test_only);
  EXPECT_NE(ParseError("x.all(1, true)"), "");
  // Not macros: a different number of arguments is an ordinary call.
  p = Parse("x.all(y)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kCall);
}

// Nesting can grow in two ways: parentheses and prefix operators nest in the source, while a chain
// of + leans ever deeper to the left in the tree. Both must end in a reported error.
TEST(CelParser, RecursionLimit) {
  std::string deep(1000, '(');
  deep += "1";
  deep += std::string(1000, ')');
  EXPECT_NE(ParseError(deep).find("recursion"), std::string::npos);
  // A long flat chain makes a deep tree without deep parsing.
  std::string chain = "1";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_NE(ParseError(chain).find("recursion"), std::string::npos);
  // The longest such runs the size limit allows are refused without exhausting the stack.
  EXPECT_NE(ParseError(std::string(99'990, '!') + "x").find("recursion"), std::string::npos);
  EXPECT_NE(ParseError(std::string(99'990, '-') + "x").find("recursion"), std::string::npos);
  std::string longest = "1";
  while (longest.size() < 99'990) longest += "+1";
  EXPECT_NE(ParseError(longest).find("recursion"), std::string::npos);
  // The missing operand after the final plus must still be reported as a syntax error when the
  // chain before it is far too deep.
  EXPECT_NE(ParseError("(" + longest + ") + ").find("Syntax error"), std::string::npos);
  // The counterpart to the refusals: a modest chain has to parse.
  std::string ok = "1";
  for (int i = 0; i < 32; ++i) ok += " || false";
  EXPECT_EQ(ParseError(ok), "");
}

// Generated filters join many terms with && or ||: such chains are built as balanced trees,
// so they stay within the depth limit that still holds for real nesting.
TEST(CelParser, LogicalChainsAreBalanced) {
  // The terms are split in half, and with an odd count the right half gets the extra one: a || b
  // || c becomes a and (b || c). In the mixed case, b && c && d is a single term of the || chain.
  EXPECT_EQ(Tree("a && b && c && d"), "_&&_(_&&_(a, b), _&&_(c, d))");
  EXPECT_EQ(Tree("a || b || c"), "_||_(a, _||_(b, c))");
  EXPECT_EQ(Tree("a || b && c && d || e"), "_||_(a, _||_(_&&_(b, _&&_(c, d)), e))");
  EXPECT_EQ(Tree("a - b - c"), "_-_(_-_(a, b), c)");  // other operators stay left-associative

  for (const char* op : {" && ", " || "}) {
    std::string chain = "x0";
    for (int i = 1; i < 5000; ++i) chain += op + ("x" + std::to_string(i));
    auto parsed = Parse(chain);
    ASSERT_TRUE(parsed) << parsed.error().message();
    // Halving 5000 terms takes 13 levels, as 2^12 is 4096 and 2^13 is 8192, and the leaves add one
    // more. A left-leaning tree would be 5000 deep.
    EXPECT_LE(Depth(*parsed->root), 14);
  }
  // The terms keep their order, and such a filter compiles and evaluates.
  std::string any = "1 == 0";
  // Only the last term, 299 == 299, is true; the others compare a nonzero number with 0. The
  // result is true only if the final term survives the balancing.
  for (int i = 1; i < 300; ++i) any += " || " + std::to_string(i) + " == " + std::to_string(i == 299 ? i : 0);
  EXPECT_TRUE(CompileAndEvaluate(any).IsTrue());
  std::string all = "1 == 1";
  for (int i = 1; i < 300; ++i) all += " && " + std::to_string(i) + " == " + std::to_string(i);
  EXPECT_TRUE(CompileAndEvaluate(all).IsTrue());
  // One false term at the very end must turn the whole chain false.
  EXPECT_FALSE(CompileAndEvaluate(all + " && 1 == 0").IsTrue());
}

// The syntax is accepted, so the failure comes from Compile in a step after parsing.
TEST(CelParser, StructLiteralParsesButIsNotSupported) {
  EXPECT_EQ(ParseError("a.b.C{f: 1, g: 2}"), "");
  Env env;
  EXPECT_FALSE(env.Compile("a.b.C{f: 1}"));
}

}  // namespace
}  // namespace kelvane::cel
