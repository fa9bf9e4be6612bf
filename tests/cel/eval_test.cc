// Checker and evaluator over the standard library: types, errors as values,
// logical absorption, conversions, macros, timestamps and durations.
#include <gtest/gtest.h>

#include "cel/cel.h"

namespace kelvane::cel {
namespace {

// Compile and planning failures become error values too, with a "compile: " or "program: " prefix,
// so IsError() alone does not tell at which stage an expression failed. Comparing the message
// does.
Value Eval(std::string_view expr, const Activation& act = Activation(), Env env = Env()) {
  auto ast = env.Compile(expr);
  if (!ast) return Value::Error("compile: " + ast.error().message());
  auto program = env.Program(*ast);
  if (!program) return Value::Error("program: " + program.error().message());
  return program->Evaluate(act);
}

// An empty result means the expression compiled: EXPECT_EQ with "" asserts acceptance, EXPECT_NE
// asserts rejection without fixing the wording.
std::string CompileError(std::string_view expr, Env env = Env()) {
  auto ast = env.Compile(expr);
  return ast ? std::string() : ast.error().message();
}

std::string TypeOf(std::string_view expr, Env env = Env()) {
  auto ast = env.Compile(expr);
  return ast ? ast->result_type().ToString() : "error: " + ast.error().message();
}

TEST(CelChecker, DeducesTypes) {
  EXPECT_EQ(TypeOf("1 + 2"), "int");
  EXPECT_EQ(TypeOf("[1, 2]"), "list(int)");
  // Elements of different types widen the list to dyn instead of failing the check.
  EXPECT_EQ(TypeOf("[1, 'a']"), "list(dyn)");
  EXPECT_EQ(TypeOf("{'a': 1.5}"), "map(string, double)");
  // The element type comes from the transform, not from the source list.
  EXPECT_EQ(TypeOf("[1, 2].map(x, string(x))"), "list(string)");
  // A macro over a map ranges over its keys, so the filter yields a list of the key type.
  EXPECT_EQ(TypeOf("{'a': 1}.filter(k, k != '')"), "list(string)");
  EXPECT_EQ(TypeOf("type(1)"), "type(int)");
  EXPECT_EQ(TypeOf("[]"), "list(dyn)");
  EXPECT_EQ(TypeOf("dyn(1)"), "dyn");
  EXPECT_EQ(TypeOf("timestamp('2020-01-01T00:00:00Z') - duration('1h')"), "google.protobuf.Timestamp");
}

TEST(CelChecker, Errors) {
  std::string e = CompileError("msg.kind != ''");
  EXPECT_NE(e.find("undeclared reference to 'msg'"), std::string::npos) << e;
  EXPECT_NE(e.find("<input>:1:1:"), std::string::npos) << e;
  e = CompileError("1 + 'a'");
  EXPECT_NE(e.find("no matching overload for '_+_'"), std::string::npos) << e;
  // The position is the operator's, column 3 counting from 1, not the start of the expression.
  EXPECT_NE(e.find("<input>:1:3:"), std::string::npos) << e;
  EXPECT_NE(CompileError("1 == 1u"), "");           // homogeneous equality when checked
  // dyn() puts the operand's type off until evaluation, so the comparison rejected just above
  // passes the checker here.
  EXPECT_EQ(CompileError("dyn(1) == 1u"), "");
  EXPECT_NE(CompileError("'a'.startsWith(1)"), "");
  EXPECT_NE(CompileError("startsWith('a', 'b')"), "");  // receiver style only
  EXPECT_NE(CompileError("1.all(x, true)"), "");
  EXPECT_NE(CompileError("[1].all(x, x)"), "");      // predicate must be bool
  EXPECT_NE(CompileError("f(1)"), "");
  EXPECT_NE(CompileError("1.foo"), "");
}

TEST(CelChecker, Variables) {
  Env env;
  ASSERT_TRUE(env.AddVariable("x", Type::Int()));
  ASSERT_TRUE(env.AddVariable("names", Type::List(Type::String())));
  ASSERT_TRUE(env.AddVariable("m", Type::Map(Type::String(), Type::Dyn())));
  EXPECT_EQ(TypeOf("x * 2", env), "int");
  EXPECT_EQ(TypeOf("names[0]", env), "string");
  // Selecting a field on a map is a key lookup, so the result has the map's value type.
  EXPECT_EQ(TypeOf("m.a", env), "dyn");
  EXPECT_NE(CompileError("x + 1u", env), "");
  EXPECT_NE(CompileError("names.size() + ''", env), "");
  // A comprehension variable shadows a declared one.
  EXPECT_EQ(TypeOf("names.all(x, x != '')", env), "bool");
  // A message name that cannot be resolved fails when the variable is declared, before any
  // expression is compiled.
  EXPECT_FALSE(env.AddVariable("bad", Type::MessageNamed("no.such.Message")));
}

TEST(CelEval, Bindings) {
  Env env;
  ASSERT_TRUE(env.AddVariable("x", Type::Int()));
  ASSERT_TRUE(env.AddVariable("s", Type::String()));
  Activation act;
  act.Bind("x", Value::Int(41));
  act.Bind("s", Value::String("héllo"));
  EXPECT_EQ(Eval("x + 1", act, env).int_value(), 42);
  // Size counts code points: é takes two bytes in UTF-8, so the string is six bytes long but has
  // size 5.
  EXPECT_EQ(Eval("size(s)", act, env).int_value(), 5);
  act.Bind("x", Value::Int(1));  // rebinding
  EXPECT_EQ(Eval("x + 1", act, env).int_value(), 2);
  Activation empty;
  EXPECT_TRUE(Eval("x + 1", empty, env).IsError());
  // The unbound x is an error that false absorbs; the bool kind shows that no error came out.
  EXPECT_TRUE(Eval("false && x > 0", empty, env).kind() == ValueKind::kBool);
}

TEST(CelEval, ErrorsAreValues) {
  EXPECT_EQ(Eval("1 / 0").error_message(), "division by zero");
  EXPECT_EQ(Eval("1 % 0").error_message(), "modulus by zero");
  EXPECT_EQ(Eval("9223372036854775807 + 1").error_message(), "return error for overflow");
  // The checker lets the dyn operand through, so the missing overload is found during evaluation.
  EXPECT_NE(Eval("dyn('a') + 1").error_message().find("no such overload"), std::string::npos);
  EXPECT_TRUE(Eval("[1][5]").IsError());
  EXPECT_TRUE(Eval("{'a': 1}['b']").IsError());
  Env env;
  auto ast = env.Compile("1 / 0");
  auto program = env.Program(*ast);
  // Eval reports an evaluation error as a failed Result, where Evaluate, used by the helper above,
  // returns it as a Value.
  auto r = program->Eval(Activation());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "division by zero");
}

TEST(CelEval, LogicAbsorbsErrors) {
  EXPECT_TRUE(Eval("1/0 == 1 || true").IsTrue());
  EXPECT_TRUE(Eval("true || 1/0 == 1").IsTrue());
  // Absorption works from either side: a deciding operand on the right overrides an error on the
  // left. With true on the right nothing is decided, so the error stands.
  EXPECT_EQ(Eval("1/0 == 1 && false").kind(), ValueKind::kBool);
  EXPECT_TRUE(Eval("1/0 == 1 && true").IsError());
  EXPECT_TRUE(Eval("false || 1/0 == 1").IsError());
  EXPECT_EQ(Eval("true ? 1 : 1/0").int_value(), 1);
  EXPECT_TRUE(Eval("[1, 0].exists(x, 1 / x == 1)").IsTrue());
  // The error for 0 comes first and is held back, because the later 1 / 1 == 1 decides the result.
  EXPECT_TRUE(Eval("[0, 1].exists(x, 1 / x == 1)").IsTrue());
  // For 0 the predicate fails, for 1 it is false (1 == 2), and one false settles all().
  EXPECT_FALSE(Eval("[0, 1].all(x, 1 / x == 2)").IsError());
  // exists_one needs an exact count, so an error in the predicate is not absorbed even though 1
  // matches.
  EXPECT_TRUE(Eval("[0, 1].exists_one(x, 1 / x == 1)").IsError());
}

TEST(CelEval, Numbers) {
  EXPECT_TRUE(Eval("dyn(1) == 1.0").IsTrue());
  EXPECT_TRUE(Eval("dyn(1u) < 2").IsTrue());
  EXPECT_TRUE(Eval("1 < 1.5").IsTrue());  // cross-type ordering overloads
  // 0.0/0.0 is NaN, which is not equal to itself.
  EXPECT_FALSE(Eval("0.0/0.0 == 0.0/0.0").IsTrue());
  // Division truncates toward zero, -3.5 to -3, and the remainder takes the sign of the dividend:
  // -7 - (-2 * 3) = -1.
  EXPECT_EQ(Eval("-7 / 2").int_value(), -3);
  EXPECT_EQ(Eval("-7 % 3").int_value(), -1);
  EXPECT_EQ(Eval("string(1.5e20)").string_value(), "1.5e+20");
  EXPECT_EQ(Eval("string(100000.0)").string_value(), "100000");
  EXPECT_EQ(Eval("string(0.0001)").string_value(), "0.0001");
  // The switch to exponent form lies between 0.0001 and 0.00001, and the exponent has at least two
  // digits.
  EXPECT_EQ(Eval("string(0.00001)").string_value(), "1e-05");
  EXPECT_EQ(Eval("int('-42')").int_value(), -42);
  EXPECT_TRUE(Eval("int('4x')").IsError());
  EXPECT_TRUE(Eval("uint('-1')").IsError());
  EXPECT_DOUBLE_EQ(Eval("double('1e3')").double_value(), 1000);
}

TEST(CelEval, StringsAndLists) {
  EXPECT_TRUE(Eval("'hello'.matches('^h.*o$')").IsTrue());
  EXPECT_TRUE(Eval("matches('abc', 'b')").IsTrue());
  // The unbalanced parenthesis is not a valid pattern; it has to give an error value rather than a
  // plain false.
  EXPECT_TRUE(Eval("dyn('abc').matches('(')").IsError());
  EXPECT_EQ(Eval("'ab' + 'cd'").string_value(), "abcd");
  EXPECT_EQ(Eval("size([1, 2] + [3])").int_value(), 3);
  // The three-argument map filters before it transforms: 1 is dropped, then 2 and 3 become 20 and
  // 30.
  EXPECT_EQ(Eval("[1, 2, 3].map(x, x > 1, x * 10)").DebugString(), "[20, 30]");
  EXPECT_EQ(Eval("[1, 2, 3].filter(x, x != 2)").DebugString(), "[1, 3]");
  EXPECT_TRUE(Eval("[[1], [2]].exists(l, l.exists(x, x == 2))").IsTrue());
  EXPECT_TRUE(Eval("[1, 2].all(x, [3, 4].all(y, x < y))").IsTrue());
  EXPECT_TRUE(Eval("{'a': 1, 'b': 2}.exists_one(k, k == 'a')").IsTrue());
  EXPECT_TRUE(Eval("has({'a': 1}.a)").IsTrue());
  // The single byte 0xff is not valid UTF-8, so it has no string form.
  EXPECT_EQ(Eval("string(b'\\xff')").kind(), ValueKind::kError);
}

TEST(CelEval, TypesAndNull) {
  EXPECT_TRUE(Eval("type(1) == int").IsTrue());
  EXPECT_TRUE(Eval("type('a') == string").IsTrue());
  EXPECT_TRUE(Eval("type(type(1)) == type").IsTrue());
  // Type values compare without their parameters, so an empty list's type equals plain list.
  EXPECT_TRUE(Eval("type([]) == list && type({}) == map").IsTrue());
  EXPECT_TRUE(Eval("type(null) == null_type").IsTrue());
  EXPECT_FALSE(Eval("type(1) == uint").IsTrue());
  EXPECT_TRUE(Eval("null == null").IsTrue());
}

TEST(CelEval, TimestampsAndDurations) {
  // Trailing zeros of the fraction are dropped: .120 prints as .12.
  EXPECT_EQ(Eval("string(timestamp('2009-02-13T23:31:30.120Z'))").string_value(), "2009-02-13T23:31:30.12Z");
  EXPECT_EQ(Eval("string(duration('1m1ms'))").string_value(), "60.001s");
  EXPECT_EQ(Eval("int(timestamp('1970-01-02T00:00:00Z'))").int_value(), 86400);
  EXPECT_TRUE(Eval("timestamp('2023-08-26T12:39:00-07:00') == timestamp('2023-08-26T19:39:00Z')").IsTrue());
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:00:00Z').getFullYear()").int_value(), 2023);
  // Months count from 0, so December is 11.
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:00:00Z').getMonth()").int_value(), 11);
  // Counts from 0 as well: December 25 is the 359th day of 2023.
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:00:00Z').getDayOfYear()").int_value(), 358);
  EXPECT_EQ(Eval("timestamp('2023-12-25T00:00:00Z').getDate()").int_value(), 25);
  // getDayOfMonth counts from 0 where getDate counts from 1, hence 24 against 25 for the same
  // instant.
  EXPECT_EQ(Eval("timestamp('2023-12-25T00:00:00Z').getDayOfMonth()").int_value(), 24);
  // Sunday is 0, and this date is a Monday.
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:00:00Z').getDayOfWeek()").int_value(), 1);
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:30:15.500Z').getMilliseconds()").int_value(), 500);
  EXPECT_EQ(Eval("timestamp('2023-12-25T12:00:00Z').getHours('+05:30')").int_value(), 17);
  // Midnight UTC is still 16:00 on the 24th in Los Angeles, so the zone changes the date and not
  // just the hour.
  EXPECT_EQ(Eval("timestamp('2023-12-25T00:00:00Z').getDate('America/Los_Angeles')").int_value(), 24);
  EXPECT_EQ(Eval("timestamp('2023-07-01T12:00:00Z').getHours('Europe/Paris')").int_value(), 14);
  EXPECT_TRUE(Eval("timestamp('2023-07-01T12:00:00Z').getHours('No/Such_Zone')").IsError());
  EXPECT_EQ(Eval("duration('1h30m').getMinutes()").int_value(), 90);
  // On a duration getMilliseconds gives the part below a second, while getMinutes gives the whole
  // length: 1h30m is 90.
  EXPECT_EQ(Eval("duration('1.234s').getMilliseconds()").int_value(), 234);
  EXPECT_EQ(Eval("duration('-1.5h').getMinutes()").int_value(), -90);
  EXPECT_TRUE(Eval("duration('1d')").IsError());
  EXPECT_TRUE(Eval("timestamp('2023-02-30T00:00:00Z')").IsError());
  // The sum would pass the end of year 9999, the last a timestamp can hold.
  EXPECT_TRUE(Eval("timestamp('9999-12-31T23:59:59Z') + duration('1s')").IsError());
  EXPECT_TRUE(Eval("duration('2h') < duration('3h')").IsTrue());
}

}  // namespace
}  // namespace kelvane::cel
