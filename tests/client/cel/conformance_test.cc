// Table-driven run of the CEL conformance sample
// (testdata/conformance-sample.jsonl, a copy of the published sample cases): each case's `expr` is
// compiled and evaluated in the standard environment, its `expect` (a CEL
// literal) is evaluated with the same engine, and the two must agree in value
// and type. Cases marked `error` must fail to parse, check or evaluate.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cel/cel.h"
#include "cel/value.h"
#include "testutil/build_paths.h"

namespace kelvane::cel {
namespace {

const std::string kConformanceSample =
    std::string(testutil::kSourceDir) + "/tests/client/cel/testdata/conformance-sample.jsonl";

// Cases the engine does not pass yet, by "file/section/name", with the reason.
// Keep empty when everything passes; the test fails when a listed case starts
// passing, so the list stays accurate.
const std::set<std::string> kKnownFailures = {
};

// Same value and same type: 1 is not 1u nor 1.0; lists in order, maps in any order.
bool StrictEqual(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::kNull: return true;
    case ValueKind::kBool: return a.bool_value() == b.bool_value();
    case ValueKind::kInt: return a.int_value() == b.int_value();
    case ValueKind::kUint: return a.uint_value() == b.uint_value();
    case ValueKind::kDouble:
      return a.double_value() == b.double_value() ||
             (a.double_value() != a.double_value() && b.double_value() != b.double_value());
    case ValueKind::kString:
    case ValueKind::kBytes:
    case ValueKind::kType: return a.string_value() == b.string_value();
    case ValueKind::kTimestamp:
      return a.timestamp_seconds() == b.timestamp_seconds() && a.timestamp_nanos() == b.timestamp_nanos();
    case ValueKind::kDuration: return a.duration_nanos() == b.duration_nanos();
    case ValueKind::kList: {
      if (a.list().size() != b.list().size()) return false;
      for (size_t i = 0; i < a.list().size(); ++i)
        if (!StrictEqual(a.list().Get(i), b.list().Get(i))) return false;
      return true;
    }
    case ValueKind::kMap: {
      if (a.map().size() != b.map().size()) return false;
      for (size_t i = 0; i < a.map().size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < b.map().size() && !found; ++j)
          found = StrictEqual(a.map().KeyAt(i), b.map().KeyAt(j)) && StrictEqual(a.map().ValueAt(i), b.map().ValueAt(j));
        if (!found) return false;
      }
      return true;
    }
    default: return false;
  }
}

// Compiles and evaluates; returns an error value for any failure.
Value RunCase(const Env& env, const std::string& expr) {
  auto ast = env.Compile(expr);
  if (!ast) return Value::Error("compile: " + ast.error().message());
  auto program = env.Program(*ast);
  if (!program) return Value::Error("program: " + program.error().message());
  return program->Evaluate(Activation());
}

TEST(CelConformance, Sample) {
  std::ifstream in(kConformanceSample);
  ASSERT_TRUE(in.is_open()) << "conformance sample not found: " << kConformanceSample;
  Env env;
  int total = 0, passed = 0;
  std::vector<std::string> failures;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto c = nlohmann::json::parse(line);
    std::string id = c["file"].get<std::string>() + "/" + c["section"].get<std::string>() + "/" +
                     c["name"].get<std::string>();
    std::string expr = c["expr"].get<std::string>();
    bool want_error = c.value("error", false);
    ++total;
    Value got = RunCase(env, expr);
    bool ok;
    std::string detail;
    if (want_error) {
      ok = got.IsError();
      detail = "expected an error, got " + got.DebugString();
    } else {
      Value want = RunCase(env, c["expect"].get<std::string>());
      ok = !got.IsError() && !want.IsError() && StrictEqual(got, want);
      detail = "got " + got.DebugString() + ", want " + want.DebugString();
    }
    bool known = kKnownFailures.contains(id);
    if (ok) {
      ++passed;
      if (known) ADD_FAILURE() << id << " passes now: remove it from kKnownFailures";
    } else {
      failures.push_back(id);
      if (!known) ADD_FAILURE() << id << ": " << expr << "\n  " << detail;
    }
  }
  std::printf("CEL conformance sample: %d of %d cases pass (%.1f%%)\n", passed, total,
              total ? 100.0 * passed / total : 0.0);
  for (const auto& f : failures) std::printf("  failing: %s\n", f.c_str());
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace kelvane::cel

namespace kelvane::cel {
namespace {

// Every prefix of every sample expression either compiles and evaluates or
// fails with a positioned error: cut-off literals, escapes and brackets must
// never crash the lexer, parser, checker or evaluator.
TEST(CelConformance, PrefixesFailCleanly) {
  std::ifstream in(kConformanceSample);
  ASSERT_TRUE(in.is_open()) << "conformance sample not found: " << kConformanceSample;
  Env env;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::string expr = nlohmann::json::parse(line)["expr"].get<std::string>();
    for (size_t n = 0; n < expr.size(); ++n) {
      std::string prefix = expr.substr(0, n);
      auto ast = env.Compile(prefix);
      if (!ast) {
        EXPECT_NE(ast.error().message().find("<input>:"), std::string::npos) << prefix;
        continue;
      }
      if (auto program = env.Program(*ast)) program->Evaluate(Activation());
    }
  }
}

}  // namespace
}  // namespace kelvane::cel
