// Checker and evaluator over the standard library: deduced types and compile
// errors, errors as values, logical absorption, conversions, macros,
// timestamps and durations.
#include <gtest/gtest.h>

#include "cel/cel.h"

namespace kelvane::cel {
namespace {

// Runs tables of CEL expressions in which one string both picks the kind of check and holds the
// expected text. ExpectCases reads the prefix of that string and hands the expression to TypeOf,
// which stops after compiling, or to Eval, which compiles, plans and evaluates it. Eval folds a
// compile or program failure into an error Value, so a broken expression shows up as a mismatch in
// its own row. It calls Own() on the result before its local AST and program go out of scope.
// Types come in through the Env and values through the Activation, and both default to fresh,
// empty ones.
Value Eval(std::string_view expr, const Activation& act = Activation(), const Env& env = Env()) {
  auto ast = env.Compile(expr);
  if (!ast) return Value::Error("compile: " + ast.error().message());
  auto program = env.Program(*ast);
  if (!program) return Value::Error("program: " + program.error().message());
  return program->Evaluate(act).Own();
}

// The deduced type's name, or "error: " and the compile error.
std::string TypeOf(std::string_view expr, const Env& env = Env()) {
  auto ast = env.Compile(expr);
  // Both outcomes become text, so a row that expects a compile error but compiles fails with the
  // deduced type in the message.
  return ast ? ast->result_type().ToString() : "error: " + ast.error().message();
}

// One table row. Besides the plain and "error: " forms, want may be "type T", which demands
// exactly the deduced type T, or "type error: X", which demands a compile error containing X.
// Plain results are compared in DebugString form, so a CEL string needs its quotes: 'ab' + 'cd' is
// expected as "\"abcd\"".
struct Case {
  const char* expr;
  const char* want;  // DebugString of the result; "error: X" = an error whose text contains X
};

// Uses EXPECT checks, so one failing row does not hide the rows after it. The optional parameters
// are env, then act, the reverse of their order in Eval.
void ExpectCases(const std::vector<Case>& cases, const Env& env = Env(), const Activation& act = Activation()) {
  for (const auto& c : cases) {
    std::string want = c.want;
    if (want.starts_with("error: ")) {
      Value v = Eval(c.expr, act, env);
      EXPECT_TRUE(v.IsError()) << c.expr << " gave " << v.DebugString();
      // A substring search, since Eval may put "compile: " or "program: " before the message.
      // substr(7) drops the "error: " marker.
      EXPECT_NE(v.DebugString().find(want.substr(7)), std::string::npos) << c.expr << " gave " << v.DebugString();
    } else if (want.starts_with("type error: ")) {
      // This branch has to come before the "type " one, because "type error: X" also starts with
      // "type ". In the other order, substr(5) would leave "error: X" and demand that the whole
      // compile message equal it.
      std::string got = TypeOf(c.expr, env);
      EXPECT_NE(got.find(want.substr(12)), std::string::npos) << c.expr << " gave " << got;
    } else if (want.starts_with("type ")) {
      EXPECT_EQ(TypeOf(c.expr, env), want.substr(5)) << c.expr;
    } else {
      EXPECT_EQ(Eval(c.expr, act, env).DebugString(), want) << c.expr;
    }
  }
}

// Positions are line and column counted from 1, and they point at the operator or name at fault.
// In 1 + 'a' that is the plus at column 3, in 1.foo the dot at column 2, and in type(1) == dyn the
// name that follows eleven characters. Mixed list elements are no error: they widen the element
// type to dyn.
TEST(CelChecker, TypesAndErrors) {
  ExpectCases({
      {"1 + 2", "type int"},
      {"[1, 2]", "type list(int)"},
      {"[1, 'a']", "type list(dyn)"},
      {"{'a': 1.5}", "type map(string, double)"},
      {"[1, 2].map(x, string(x))", "type list(string)"},
      {"{'a': 1}.filter(k, k != '')", "type list(string)"},
      {"type(1)", "type type(int)"},
      {"[]", "type list(dyn)"},
      {"dyn(1)", "type dyn"},
      {"dyn(1) == 1u", "type bool"},
      {"timestamp('2020-01-01T00:00:00Z') - duration('1h')", "type google.protobuf.Timestamp"},
      // Compile errors name the problem and its position.
      {"msg.kind != ''", "type error: ERROR: <input>:1:1: undeclared reference to 'msg'"},
      {"1 + 'a'", "type error: ERROR: <input>:1:3: found no matching overload for '_+_' applied to '(int, string)'"},
      {"f(1)", "type error: ERROR: <input>:1:1: undeclared reference to 'f'"},
      // dyn is a function, not a type value.
      {"dyn", "type error: ERROR: <input>:1:1: undeclared reference to 'dyn'"},
      {"type(1) == dyn", "type error: ERROR: <input>:1:12: undeclared reference to 'dyn'"},
      {"1.foo", "type error: ERROR: <input>:1:2: type 'int' does not support field selection"},
  });
  // Other compile errors, by kind only.
  Env env;
  // The checker refuses these on static types alone. 1 == 1u fails here while dyn(1) == 1u in the
  // table above compiles, because dyn defers the comparison to evaluation.
  for (const char* bad : {"1 == 1u", "'a'.startsWith(1)", "startsWith('a', 'b')", "1.all(x, true)",
                          "[1].all(x, x)", "true ? 1 : 'a'", "'cows' ? 1 : 2", "-'a'", "[0] < [1]"})
    EXPECT_FALSE(env.Compile(bad)) << bad;
}

TEST(CelChecker, DeclaredVariables) {
  Env env;
  ASSERT_TRUE(env.AddVariable("x", Type::Int()));
  ASSERT_TRUE(env.AddVariable("names", Type::List(Type::String())));
  ASSERT_TRUE(env.AddVariable("m", Type::Map(Type::String(), Type::Dyn())));
  // Every row here starts with "type", so nothing is evaluated and no values need to be bound.
  ExpectCases({{"x * 2", "type int"},
               {"names[0]", "type string"},
               {"m.a", "type dyn"},
               {"names.all(x, x != '')", "type bool"},  // the comprehension variable shadows x
               {"x + 1u", "type error: no matching overload"},
               {"names.size() + ''", "type error: no matching overload"}},
              env);
  // A message type name the Env cannot resolve is refused at the declaration, before any
  // expression uses the variable.
  EXPECT_FALSE(env.AddVariable("bad", Type::MessageNamed("no.such.Message")));
}

// The Env declares names with types and the Activation supplies values under the same names; an
// expression needs the first to compile and the second to evaluate.
TEST(CelEval, Bindings) {
  Env env;
  ASSERT_TRUE(env.AddVariable("x", Type::Int()));
  ASSERT_TRUE(env.AddVariable("s", Type::String()));
  Activation act;
  act.Bind("x", Value::Int(41));
  act.Bind("s", Value::String("héllo"));
  // size(s) is 5 because it counts code points; the é takes two bytes in UTF-8, so a byte count
  // would give 6.
  ExpectCases({{"x + 1", "42"}, {"size(s)", "5"}, {"s.startsWith('h')", "true"}}, env, act);
  act.Bind("x", Value::Int(1));  // rebinding replaces
  ExpectCases({{"x + 1", "2"}}, env, act);
  // Unbound variables are errors only where used.
  ExpectCases({{"x + 1", "error: 'x' is not bound"}, {"false && x > 0", "false"}}, env, Activation());
}

// Runtime failures only. In dyn('a') + 1 the dyn hides the string from the checker; without it the
// row would stop at compile time with a different message.
TEST(CelEval, ErrorsAreValues) {
  ExpectCases({
      {"1 / 0", "error: division by zero"},
      {"1 % 0", "error: modulus by zero"},
      {"9223372036854775807 + 1", "error: return error for overflow"},
      {"-9223372036854775808 - 1", "error: return error for overflow"},
      {"0u - 1u", "error: return error for overflow"},
      {"dyn('a') + 1", "error: no such overload"},
      {"[1][5]", "error: index out of bounds"},
      {"{'a': 1}['b']", "error: no such key"},
      {"{'a': 1, 'a': 2}", "error: repeated key"},
      {"{1.5: 1}", "error: unsupported key type"},
  });
  Env env;
  auto program = env.Program(*env.Compile("1 / 0"));
  // Eval puts a runtime failure on the error side of its Result, where Evaluate returns an error
  // Value. The message is compared whole, so it must carry no prefix.
  auto r = program->Eval(Activation());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "division by zero");
}

// An operand that settles && or || wins over an error on either side; otherwise the error is the
// result. exists and all follow the same rule: for [0, 1].all(x, 1 / x == 2), x = 0 gives an
// error, x = 1 gives false, and false decides. exists_one needs an exact count, so an error in one
// element cannot be absorbed.
TEST(CelEval, LogicAbsorbsErrors) {
  ExpectCases({
      {"1/0 == 1 || true", "true"},
      {"true || 1/0 == 1", "true"},
      {"1/0 == 1 && false", "false"},
      {"1/0 == 1 && true", "error: division by zero"},
      {"false || 1/0 == 1", "error: division by zero"},
      {"true ? 1 : 1/0", "1"},
      {"[1, 0].exists(x, 1 / x == 1)", "true"},
      {"[0, 1].exists(x, 1 / x == 1)", "true"},
      {"[0, 1].all(x, 1 / x == 2)", "false"},
      {"[0, 1].exists_one(x, 1 / x == 1)", "error: division by zero"},
  });
}

// Integer division truncates toward zero and the remainder keeps the sign of the dividend: -7 / 2
// is -3 and -7 % 3 is -1. DebugString prints whole doubles with ".0", which tells 1000.0 from the
// int 1000, while string() drops it.
TEST(CelEval, NumbersAndConversions) {
  ExpectCases({
      {"dyn(1) == 1.0", "true"},
      {"dyn(1u) < 2", "true"},
      {"1 < 1.5", "true"},
      {"0.0/0.0 == 0.0/0.0", "false"},
      {"-7 / 2", "-3"},
      {"-7 % 3", "-1"},
      {"string(1.5e20)", "\"1.5e+20\""},
      {"string(100000.0)", "\"100000\""},
      {"string(0.0001)", "\"0.0001\""},
      {"string(0.00001)", "\"1e-05\""},
      {"string(true)", "\"true\""},
      {"int('-42')", "-42"},
      {"int('4x')", "error: type conversion error"},
      {"uint('-1')", "error: type conversion error"},
      {"double('1e3')", "1000.0"},
      {"int(2.9)", "2"},
      {"uint(-0.5)", "error: overflow"},
      {"int(timestamp('1970-01-02T00:00:00Z'))", "86400"},
  });
}

// size counts code points in strings but bytes in bytes values, so the mixed row is 5 + 3 = 8.
// Three-argument map filters before it transforms: 1 fails x > 1, and 2 and 3 become 20 and 30.
// Map lookup treats numerically equal keys as the same, so the int key 1 is found by 1u.
TEST(CelEval, StringsListsMaps) {
  ExpectCases({
      {"'hello'.matches('^h.*o$')", "true"},
      {"matches('abc', 'b')", "true"},
      {"dyn('abc').matches('(')", "error: invalid regular expression"},
      {"'ab' + 'cd'", "\"abcd\""},
      {"size('héllo') + size(b'h\\xc3\\xa9')", "8"},
      {"string(b'\\xff')", "error: invalid UTF-8"},
      {"size([1, 2] + [3])", "3"},
      {"[1, 2, 3].map(x, x > 1, x * 10)", "[20, 30]"},
      {"[1, 2, 3].filter(x, x != 2)", "[1, 3]"},
      {"[[1], [2]].exists(l, l.exists(x, x == 2))", "true"},
      {"[1, 2].all(x, [3, 4].all(y, x < y))", "true"},
      {"[1, 2].map(x, [3].map(x, x))", "[[3], [3]]"},
      {"{'a': 1, 'b': 2}.exists_one(k, k == 'a')", "true"},
      {"has({'a': 1}.a) && !has({'a': 1}.b)", "true"},
      {"{1: 'one'}[dyn(1u)] + {1u: 'x'}[dyn(1.0)]", "\"onex\""},
      {"2 in {1: 1, 2u: 2}", "true"},
  });
}

// Type names are ordinary values that can be compared, and DebugString prints them without quotes.
TEST(CelEval, TypesAndNull) {
  ExpectCases({
      {"type(1) == int && type('a') == string", "true"},
      {"type(type(1)) == type", "true"},
      {"type([]) == list && type({}) == map", "true"},
      {"type(null) == null_type", "true"},
      {"type(1) == uint", "false"},
      {"type(duration('1s'))", "google.protobuf.Duration"},
      {"null == null", "true"},
  });
}

// getMonth, getDayOfMonth and getDayOfYear count from 0 and getDate from 1: December 25 gives
// month 11, day of month 24 and date 25. Weeks start at Sunday = 0, so that Monday is 1. Zones
// shift the time before the field is read: midnight UTC is still the 24th in Los Angeles. On
// durations getMinutes gives the whole length, 90 for 1h30m, but getMilliseconds only the part
// below a second, 234 for 1.234s.
TEST(CelEval, TimestampsAndDurations) {
  // The duration rows near the end pin the limits: the negative side reaches one nanosecond
  // further than the positive. The sum of the parts needs a range check as well as each part: in
  // the last row two magnitudes of 2^63 add up to 2^64, which wraps to 0 in 64 bits and would pass
  // as a valid duration.
  ExpectCases({
      {"string(timestamp('2009-02-13T23:31:30.120Z'))", "\"2009-02-13T23:31:30.12Z\""},
      {"string(duration('1m1ms'))", "\"60.001s\""},
      {"timestamp('2023-08-26T12:39:00-07:00') == timestamp('2023-08-26T19:39:00Z')", "true"},
      {"timestamp('2023-12-25T12:00:00Z').getFullYear()", "2023"},
      {"timestamp('2023-12-25T12:00:00Z').getMonth()", "11"},
      {"timestamp('2023-12-25T12:00:00Z').getDayOfYear()", "358"},
      {"timestamp('2023-12-25T00:00:00Z').getDate()", "25"},
      {"timestamp('2023-12-25T00:00:00Z').getDayOfMonth()", "24"},
      {"timestamp('2023-12-25T12:00:00Z').getDayOfWeek()", "1"},
      {"timestamp('2023-12-25T12:30:15.500Z').getMilliseconds()", "500"},
      {"timestamp('2023-12-25T12:00:00Z').getHours('+05:30')", "17"},
      {"timestamp('2023-12-25T00:00:00Z').getDate('America/Los_Angeles')", "24"},
      {"timestamp('2023-07-01T12:00:00Z').getHours('Europe/Paris')", "14"},
      {"timestamp('2023-07-01T12:00:00Z').getHours('No/Such_Zone')", "error: unknown time zone"},
      {"timestamp('2023-07-01T12:00:00Z').getHours('../etc/passwd')", "error: unknown time zone"},
      {"duration('1h30m').getMinutes()", "90"},
      {"duration('1.234s').getMilliseconds()", "234"},
      {"duration('-1.5h').getMinutes()", "-90"},
      {"duration('1d')", "error: invalid duration"},
      {"timestamp('2023-02-30T00:00:00Z')", "error: invalid timestamp"},
      {"timestamp('9999-12-31T23:59:59Z') + duration('1s')", "error: overflow"},
      {"timestamp('2000-01-01T00:00:00Z') - timestamp('1999-12-31T23:00:00Z')", "duration(\"3600s\")"},
      {"duration('2h') < duration('3h')", "true"},
      // The int64 range of nanoseconds, whatever the unit it is written in.
      {"duration('9223372036854775807ns')", "duration(\"9223372036.854775807s\")"},
      {"duration('-9223372036854775808ns')", "duration(\"-9223372036.854775808s\")"},
      {"duration('2562047h47m16.854775807s') == duration('9223372036854775807ns')", "true"},
      {"duration('-9223372036.854775808s') == duration('-9223372036854775808ns')", "true"},
      {"duration('9223372036854775808ns')", "error: invalid duration"},
      {"duration('-9223372036854775809ns')", "error: invalid duration"},
      {"duration('99999999999999999999ns')", "error: invalid duration"},
      {"duration('-9223372036854775808ns9223372036854775808ns')", "error: invalid duration"},
  });
}

}  // namespace
}  // namespace kelvane::cel
