// Lexer and parser: literal forms, precedence, macros, errors with positions.
#include "cel/parser.h"

#include <gtest/gtest.h>

#include "cel/cel.h"

namespace kelvane::cel {
namespace {

// Unlike ParseError, this runs checking and evaluation as well, so a literal's value can be
// compared and not just its acceptance.
Value Eval(std::string_view expr) {
  Env env;
  auto ast = env.Compile(expr);
  if (!ast) return Value::Error(ast.error().message());
  auto program = env.Program(*ast);
  if (!program) return Value::Error(program.error().message());
  return program->Evaluate(Activation());
}

// Stops after parsing, so undeclared names such as a or x are no error here.
std::string ParseError(std::string_view expr) {
  auto r = Parse(expr);
  return r ? std::string() : r.error().message();
}

TEST(CelParser, IntegerLiterals) {
  EXPECT_EQ(Eval("0x1F").int_value(), 31);
  EXPECT_EQ(Eval("0x1Fu").uint_value(), 31u);
  EXPECT_EQ(Eval("18446744073709551615u").uint_value(), 18446744073709551615ull);
  // The sign has to be taken together with the digits: 9223372036854775808 by itself exceeds the
  // int range and is rejected on the next line.
  EXPECT_EQ(Eval("-9223372036854775808").int_value(), INT64_MIN);
  EXPECT_NE(ParseError("9223372036854775808"), "");
  EXPECT_NE(ParseError("18446744073709551616u"), "");
}

TEST(CelParser, DoubleLiterals) {
  EXPECT_DOUBLE_EQ(Eval(".5").double_value(), 0.5);
  EXPECT_DOUBLE_EQ(Eval("1e3").double_value(), 1000);
  EXPECT_DOUBLE_EQ(Eval("2.5E-1").double_value(), 0.25);
  EXPECT_DOUBLE_EQ(Eval("-1.5").double_value(), -1.5);
  EXPECT_EQ(Eval("1.0").kind(), ValueKind::kDouble);
}

TEST(CelParser, StringLiterals) {
  EXPECT_EQ(Eval(R"("a\tb")").string_value(), "a\tb");
  // Four spellings of the same character: hex 41, octal 101 and the two Unicode forms are all 65.
  EXPECT_EQ(Eval(R"('\x41\101\u0041\U00000041')").string_value(), "AAAA");
  EXPECT_EQ(Eval(R"(r'\n')").string_value(), "\\n");
  EXPECT_EQ(Eval("'''a\nb'''").string_value(), "a\nb");
  EXPECT_EQ(Eval(R"("""x"y""")").string_value(), "x\"y");
  // In a bytes literal an escape stands for one byte, so octal 377 stays 0xff instead of becoming
  // a two-byte UTF-8 sequence.
  EXPECT_EQ(Eval(R"(b'\xff\377')").string_value(), "\xff\xff");
  EXPECT_EQ(Eval(R"('\377')").string_value(), "\xc3\xbf");  // code point 255
  EXPECT_NE(ParseError(R"('\s')"), "");
  EXPECT_NE(ParseError(R"('\uD83D')"), "");  // surrogate
  EXPECT_NE(ParseError("'abc"), "");
  EXPECT_NE(ParseError("'a\nb'"), "");
}

TEST(CelParser, Precedence) {
  EXPECT_EQ(Eval("1 + 2 * 3").int_value(), 7);
  EXPECT_EQ(Eval("(1 + 2) * 3").int_value(), 9);
  // Grouping from the left gives (10 - 4) - 3 = 3; from the right it would be 9.
  EXPECT_EQ(Eval("10 - 4 - 3").int_value(), 3);
  EXPECT_EQ(Eval("-2 * 3").int_value(), -6);
  EXPECT_TRUE(Eval("1 < 2 == true").IsTrue());
  // && binds tighter than ||; the other grouping, (true || false) && false, would be false.
  EXPECT_TRUE(Eval("true || false && false").IsTrue());
  // The conditional groups to the right: the second one is the else branch of the first.
  EXPECT_EQ(Eval("false ? 1 : true ? 2 : 3").int_value(), 2);
  EXPECT_TRUE(Eval("!false && 2 in [1, 2]").IsTrue());
  EXPECT_EQ(Eval("[1, 2, 3][1 + 1]").int_value(), 3);
  EXPECT_EQ(Eval("{'a': {'b': 5}}.a.b").int_value(), 5);
  EXPECT_EQ(Eval("[1, 2,].size()").int_value(), 2);  // trailing comma
}

TEST(CelParser, CommentsAndWhitespace) {
  EXPECT_EQ(Eval("1 + // one\n 2").int_value(), 3);
}

TEST(CelParser, ReservedWords) {
  EXPECT_NE(ParseError("if"), "");
  EXPECT_NE(ParseError("package.x"), "");
  EXPECT_EQ(ParseError("{'var': 1}.var"), "");  // allowed as a selector
  EXPECT_NE(ParseError("a.true"), "");
}

TEST(CelParser, ErrorsCarryLineAndColumn) {
  std::string e = ParseError("1 + ");
  // The error sits where input runs out: four characters are read, so the column is 5.
  EXPECT_NE(e.find("<input>:1:5:"), std::string::npos) << e;
  EXPECT_NE(e.find("Syntax error"), std::string::npos) << e;
  e = ParseError("a &&\n  b ==");
  // The second line holds six characters, counting its indent, which puts the end at column 7.
  EXPECT_NE(e.find("<input>:2:7:"), std::string::npos) << e;
  e = ParseError("'é' # 1");
  EXPECT_NE(e.find("<input>:1:5:"), std::string::npos) << e;  // columns count code points
  e = ParseError("has(a)");
  EXPECT_NE(e.find("has()"), std::string::npos) << e;
}

TEST(CelParser, Macros) {
  auto p = Parse("x.all(y, y > 0)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kComprehension);
  EXPECT_EQ(p->root->iter_var, "y");
  p = Parse("has(a.b)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kSelect);
  // The has() macro leaves no call behind: it becomes the select itself, marked to test for
  // presence.
  EXPECT_TRUE(p->root->test_only);
  EXPECT_NE(ParseError("x.all(1, true)"), "");
  // Not macros: a different number of arguments is an ordinary call.
  p = Parse("x.all(y)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root->kind, ExprKind::kCall);
}

TEST(CelParser, RecursionLimit) {
  std::string deep(1000, '(');
  deep += "1";
  deep += std::string(1000, ')');
  // Nested parentheses have to hit the limit with an error before they can exhaust the stack.
  EXPECT_NE(ParseError(deep).find("recursion"), std::string::npos);
  // A long flat chain makes a deep tree without deep parsing.
  std::string chain = "1";
  // 20000 additions group to the left into an equally deep tree, which later recursive passes
  // would have to walk.
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_NE(ParseError(chain).find("recursion"), std::string::npos);
  std::string ok = "1";
  for (int i = 0; i < 32; ++i) ok += " || false";
  EXPECT_EQ(ParseError(ok), "");
}

TEST(CelParser, StructLiteralParsesButIsNotSupported) {
  EXPECT_EQ(ParseError("a.b.C{f: 1, g: 2}"), "");
  Env env;
  // The parser accepts the literal, and compilation is the step that refuses it.
  EXPECT_FALSE(env.Compile("a.b.C{f: 1}"));
}

}  // namespace
}  // namespace kelvane::cel
