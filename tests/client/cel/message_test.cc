// The checker and the evaluator over protobuf messages (test-only schema that
// mirrors the service's MessageInfo and MessageScope).
#include <gtest/gtest.h>

#include "cel/cel.h"
#include "cel_test_messages.pb.h"

namespace kelvane::cel {
namespace {

using celtest::v1::AllTypes;
using celtest::v1::Shared_MessageInfo;
using Scope = celtest::v1::Document_Validate_Response_Message_MessageScope;

// Evaluates CEL expressions against real protobuf messages. SetUp registers the message types with
// env_, declares the variables info, scope and all, and fills one sample info and one sample
// scope. Run then takes an expression through compile, program and evaluation with messages bound
// by pointer, so a test can pass its own messages while the declarations stay the same. True wraps
// Run for expressions that should give a boolean. Tests that look only at deduced types or compile
// errors call env_ directly.
class CelMessageTest : public ::testing::Test {
 protected:
  // Runs on a new fixture object for each test, so changes to the samples do not leak between
  // tests. A failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(env_.AddMessageType(Shared_MessageInfo::descriptor()));
    ASSERT_TRUE(env_.AddMessageType(Scope::descriptor()));
    ASSERT_TRUE(env_.AddVariable("info", Type::Message(Shared_MessageInfo::descriptor())));
    ASSERT_TRUE(env_.AddVariable("scope", Type::Message(Scope::descriptor())));
    // Declared by its full proto name, although AllTypes itself is not passed to AddMessageType.
    // AddVariable fails if the name does not resolve.
    ASSERT_TRUE(env_.AddVariable("all", Type::MessageNamed("kelvane.celtest.v1.AllTypes")));

    info_.set_kind("schema_property_unknown");
    info_.set_severity(Shared_MessageInfo::SeverityEnum::ERROR);
    info_.set_description("Unknown property.");
    (*info_.mutable_metadata())["property"] = "startDate";
    auto* link = info_.add_links();
    link->set_url("https://example.com/doc");
    // Writing through mutable_service() also marks service as set. Presence and RepeatedAndNested
    // depend on that, and on graph_statement staying unset.
    scope_.mutable_service()->set_name("schema");
    scope_.mutable_service()->add_source_offsets("L1C5");
    // RepeatedAndNested expects exactly two offsets, with this one at index 1.
    scope_.mutable_service()->add_source_offsets("L2C1:L2C9");
  }

  // Failures from all three stages come back on the error side of the Result. The messages are
  // bound by address, so they must outlive the evaluation. The default for all is a temporary that
  // ends with the caller's full expression; a result that may refer to it must not be kept without
  // Own().
  Result<Value> Run(std::string_view expr, const Shared_MessageInfo& info, const Scope& scope,
                    const AllTypes& all = AllTypes()) {
    auto ast = env_.Compile(expr);
    if (!ast) return std::unexpected(ast.error());
    auto program = env_.Program(*ast);
    if (!program) return std::unexpected(program.error());
    Activation act;
    act.BindMessage("info", &info);
    act.BindMessage("scope", &scope);
    act.BindMessage("all", &all);
    // Eval, not Evaluate, so that a runtime error such as a missing map key reaches the caller as
    // v.error().
    return program->Eval(act);
  }
  Result<Value> Run(std::string_view expr) { return Run(expr, info_, scope_); }
  // An expression that fails to compile or evaluate records a test failure and then returns false.
  // EXPECT_FALSE(True(...)) therefore cannot pass just because the expression was broken.
  bool True(std::string_view expr) {
    auto v = Run(expr);
    EXPECT_TRUE(v) << expr << ": " << (v ? "" : v.error().message());
    return v && v->IsTrue();
  }

  Env env_;
  // Results may refer to these samples, which live as long as the test does.
  Shared_MessageInfo info_;
  Scope scope_;
};

TEST_F(CelMessageTest, SeverityFilter) {
  EXPECT_TRUE(True("info.severity >= 4"));
  Shared_MessageInfo warning;
  warning.set_severity(Shared_MessageInfo::SeverityEnum::WARNING);
  // Only info is replaced; a WARNING ranks below 4, so the same filter that accepts the sample now
  // rejects.
  auto v = Run("info.severity >= 4", warning, scope_);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->IsTrue());
  // Unset fields read as proto3 defaults.
  v = Run("info.severity == 0 && info.kind == '' && size(info.links) == 0", Shared_MessageInfo(), Scope());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsTrue());
}

// Enum constants are written with their full proto name, and a leading dot is accepted too. Both
// constants and enum fields have type int, so they compare with plain numbers without a
// conversion.
TEST_F(CelMessageTest, EnumConstants) {
  EXPECT_TRUE(True("info.severity == kelvane.celtest.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR"));
  EXPECT_TRUE(True("kelvane.celtest.v1.Shared.MessageInfo.SeverityEnum.Value.FATAL == 5"));
  EXPECT_TRUE(True("kelvane.celtest.v1.TopLevelEnum.TOP_ONE == 1"));
  EXPECT_TRUE(True(".kelvane.celtest.v1.TopLevelEnum.TOP_ONE == 1"));
  auto ast = env_.Compile("kelvane.celtest.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR");
  ASSERT_TRUE(ast);
  EXPECT_EQ(ast->result_type().ToString(), "int");
  // Enum fields are ints.
  ast = env_.Compile("info.severity");
  ASSERT_TRUE(ast);
  EXPECT_EQ(ast->result_type().ToString(), "int");
}

// What has() means depends on the field: a message field must have been set, a plain scalar must
// differ from its default, and a repeated or map field must not be empty.
TEST_F(CelMessageTest, Presence) {
  EXPECT_TRUE(True("has(scope.service)"));
  EXPECT_FALSE(True("has(scope.graph_statement)"));
  Scope statement;
  statement.mutable_graph_statement();  // set, though empty
  auto v = Run("has(scope.graph_statement) && !has(scope.service)", info_, statement);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsTrue());
  EXPECT_TRUE(True("has(info.kind) && has(info.metadata) && has(info.links)"));
  EXPECT_TRUE(True("has(info.description) && has(scope.service.name)"));
  // Joined with ||, so a single field wrongly seen as present makes the result true and fails the
  // test.
  v = Run("has(info.kind) || has(info.metadata) || has(info.severity)", Shared_MessageInfo(), Scope());
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->IsTrue());
  // proto3 optional: presence even at the default value.
  AllTypes all;
  // Zero is the default value, so only the explicit presence bit tells opt_i64 from the untouched
  // i64.
  all.set_opt_i64(0);
  v = Run("has(all.opt_i64) && !has(all.i64) && !has(all.child)", info_, scope_, all);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsTrue());
}

// Repeated fields act as CEL lists: the list macros, size() and indexing from 0 work on them, and
// a mapped result equals a list literal with the same elements.
TEST_F(CelMessageTest, RepeatedAndNested) {
  EXPECT_TRUE(True("scope.service.source_offsets.exists(o, o.startsWith('L1'))"));
  EXPECT_TRUE(True("scope.service.source_offsets.size() == 2"));
  EXPECT_TRUE(True("scope.service.source_offsets[1] == 'L2C1:L2C9'"));
  EXPECT_TRUE(True("info.links[0].url.endsWith('/doc')"));
  EXPECT_TRUE(True("info.links.map(l, l.url) == ['https://example.com/doc']"));
  // Selecting through an unset message gives an empty message.
  EXPECT_TRUE(True("scope.graph_statement.source_offsets.size() == 0"));
}

// A dotted name on a map is a key lookup, so metadata.property and metadata['property'] read the
// same entry. Macros over a map iterate its keys.
TEST_F(CelMessageTest, Maps) {
  EXPECT_TRUE(True("info.metadata['property'] == 'startDate'"));
  EXPECT_TRUE(True("info.metadata.property == 'startDate'"));
  EXPECT_TRUE(True("'property' in info.metadata && !('other' in info.metadata)"));
  EXPECT_TRUE(True("has(info.metadata.property) && !has(info.metadata.other)"));
  EXPECT_TRUE(True("info.metadata.all(k, k == 'property')"));
  // Reading an absent key is an error, whereas has() on the same key above is simply false.
  auto v = Run("info.metadata['other']");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().message().find("no such key"), std::string::npos);
}

TEST_F(CelMessageTest, NonBooleanResult) {
  auto ast = env_.Compile("info.kind");
  ASSERT_TRUE(ast);
  EXPECT_EQ(ast->result_type().ToString(), "string");
  auto v = Run("info.kind");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind(), ValueKind::kString);
  EXPECT_EQ(v->string_value(), "schema_property_unknown");
  // IsTrue() on a non-boolean is false, not an error, so a caller using it as a filter treats a
  // string result as no match.
  EXPECT_FALSE(v->IsTrue());
  v = Run("info");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind(), ValueKind::kMessage);
  EXPECT_EQ(v->TypeName(), "kelvane.celtest.v1.Shared.MessageInfo");
}

TEST_F(CelMessageTest, CompileErrors) {
  auto ast = env_.Compile("msg.kind != \"\"");
  ASSERT_FALSE(ast);
  EXPECT_NE(ast.error().message().find("undeclared reference to 'msg'"), std::string::npos);
  EXPECT_NE(ast.error().message().find("<input>:1:1:"), std::string::npos);
  ast = env_.Compile("info.kinds == 'x'");
  ASSERT_FALSE(ast);
  EXPECT_NE(ast.error().message().find("undefined field 'kinds'"), std::string::npos) << ast.error().message();
  // Column 5 is the dot after the four letters of info, not the start of the field name.
  EXPECT_NE(ast.error().message().find("<input>:1:5:"), std::string::npos) << ast.error().message();
  ast = env_.Compile("info.severity.startsWith('a')");
  ASSERT_FALSE(ast);
  EXPECT_NE(ast.error().message().find("no matching overload"), std::string::npos);
  // has() tests whether a declared field is set; a name the message type does not declare is still
  // a compile error, not false.
  ast = env_.Compile("has(scope.nope)");
  ASSERT_FALSE(ast);
  ast = env_.Compile("info.severity == 'ERROR'");
  ASSERT_FALSE(ast);
}

// A message type's full name is a type value. The last case must compile and give false, because
// True also fails on errors.
TEST_F(CelMessageTest, TypeValues) {
  EXPECT_TRUE(True("type(info) == kelvane.celtest.v1.Shared.MessageInfo"));
  EXPECT_TRUE(True("type(scope.service) == kelvane.celtest.v1.Document_Validate_Response.Message.MessageScope.Service"));
  EXPECT_FALSE(True("type(info) == kelvane.celtest.v1.AllTypes"));
}

TEST_F(CelMessageTest, FieldKinds) {
  AllTypes all;
  all.set_i32(-3);
  all.set_u32(7);
  // The largest uint64, which would come out negative if it passed through a signed type.
  all.set_u64(18446744073709551615ull);
  all.set_s64(-5);
  all.set_f32(9);
  // 1.5 is exact in binary, so the float still equals the double literal after widening.
  all.set_flt(1.5f);
  all.set_dbl(2.25);
  all.set_b(true);
  // The explicit length is needed because the first byte is zero; without it the string would be
  // built empty.
  all.set_byt(std::string("\x00\xff", 2));
  all.set_e(celtest::v1::TOP_ONE);
  all.add_rep_i64(1);
  all.add_rep_i64(2);
  all.add_rep_dbl(0.5);
  (*all.mutable_int_map())[-1] = "minus one";
  (*all.mutable_bool_map())[true] = 1;
  all.mutable_ts()->set_seconds(1234567890);
  all.mutable_dur()->set_seconds(90);
  all.mutable_child()->set_str("kid");
  all.add_children()->set_i64(4);
  // Each entry is evaluated separately against the same message. 32-bit and 64-bit fields widen to
  // int or uint, and float to double. The 90-second duration gives getMinutes() == 1, as partial
  // minutes are dropped. The int key -1 is also found by the double -1.0 once dyn hides its type
  // from the checker.
  const char* checks[] = {
      "all.i32 == -3 && type(all.i32) == int",
      "all.u32 == 7u && type(all.u32) == uint",
      "all.u64 == 18446744073709551615u",
      "all.s64 == -5 && all.f32 == 9u",
      "all.flt == 1.5 && all.dbl == 2.25",
      "all.b",
      "all.byt == b'\\x00\\xff'",
      "all.e == kelvane.celtest.v1.TopLevelEnum.TOP_ONE",
      "all.rep_i64 == [1, 2] && all.rep_dbl[0] == 0.5",
      "all.int_map[-1] == 'minus one' && all.int_map[dyn(-1.0)] == 'minus one'",
      "all.bool_map[true] == 1",
      "all.ts == timestamp('2009-02-13T23:31:30Z') && all.ts.getFullYear() == 2009",
      "all.dur == duration('90s') && all.dur.getMinutes() == 1",
      "all.child.str == 'kid' && all.child.child.str == ''",
      "all.children[0].i64 == 4 && all.children.exists(c, c.i64 == 4)",
      "all.child != all && all.child == all.child",
      "dyn(all).i32 == -3",
  };
  for (const char* c : checks) {
    auto v = Run(c, info_, scope_, all);
    ASSERT_TRUE(v) << c << ": " << v.error().message();
    EXPECT_TRUE(v->IsTrue()) << c << " gave " << v->DebugString();
  }
  // A field not in the message, reached dynamically, is a runtime error.
  auto v = Run("dyn(all).nope", info_, scope_, all);
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().message().find("no such field"), std::string::npos);
}

TEST_F(CelMessageTest, ResultOwnership) {
  Value owned;
  {
    Shared_MessageInfo temp;
    temp.set_kind("temporary");
    auto v = Run("[info.kind, info]", temp, scope_);
    ASSERT_TRUE(v);
    // Own() has to run while temp is still alive. The list holds a string and a message taken from
    // temp, so the elements must be detached as well as the list; the checks after the block read
    // them once temp is gone.
    owned = v->Own();
  }
  EXPECT_EQ(owned.list().Get(0).string_value(), "temporary");
  EXPECT_EQ(owned.list().Get(1).TypeName(), "kelvane.celtest.v1.Shared.MessageInfo");
}

}  // namespace
}  // namespace kelvane::cel
