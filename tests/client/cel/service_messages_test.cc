// The validate command's filters over the generated service messages
// (built only when the kelvane_proto target exists).
#include <gtest/gtest.h>

#include "cel/cel.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::cel {
namespace {

// The service's own messages; the other CEL tests use look-alikes of the same names from
// celtest.v1.
using ServiceMessageInfo = api::v1::Shared_MessageInfo;
using ServiceMessageScope = api::v1::Document_Validate_Response_Message_MessageScope;

// Every test gets its own environment and its own pair of empty messages. If an ASSERT in SetUp
// fails, gtest does not run the test body.
class CelServiceMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ServiceMessageInfo::descriptor();
    const auto* scope = ServiceMessageScope::descriptor();
    ASSERT_TRUE(env_.AddMessageType(info));
    ASSERT_TRUE(env_.AddMessageType(scope));
    ASSERT_TRUE(env_.AddVariable("info", Type::Message(info)));
    ASSERT_TRUE(env_.AddVariable("scope", Type::Message(scope)));
  }

  // Takes a filter through Compile, Program and Eval, handing back the first error met. The
  // messages are bound by pointer anew at each call, so a filter sees the fields set before Run.
  Result<Value> Run(std::string_view expr) {
    auto ast = env_.Compile(expr);
    if (!ast) return std::unexpected(ast.error());
    auto program = env_.Program(*ast);
    if (!program) return std::unexpected(program.error());
    Activation act;
    act.BindMessage("info", &info_);
    act.BindMessage("scope", &scope_);
    return program->Eval(act);
  }

  Env env_;
  ServiceMessageInfo info_;
  ServiceMessageScope scope_;
};

TEST_F(CelServiceMessagesTest, Filters) {
  info_.set_kind("schema_x");
  // The number 4 is at the boundary of the first filter, and the second compares the same field
  // with ERROR by its full name, so number and name must agree.
  info_.set_severity(static_cast<ServiceMessageInfo::SeverityEnum::Value>(4));
  (*info_.mutable_metadata())["property"] = "startDate";
  // Sets service alone in the scope, leaving graph_statement absent: has() must tell the two
  // apart, and the last filter must read '' through the unset message without an error.
  scope_.mutable_service()->add_source_offsets("L1C1");
  for (const char* expr : {
           "info.severity >= 4",
           "info.severity == kelvane.api.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR",
           "has(scope.service) && !has(scope.graph_statement)",
           "scope.service.source_offsets.exists(o, o.startsWith('L1'))",
           "info.metadata['property'] == 'startDate'",
           "scope.graph_statement.o.literal.lexical_form == ''",
       }) {
    auto v = Run(expr);
    ASSERT_TRUE(v) << expr << ": " << v.error().message();
    EXPECT_TRUE(v->IsTrue()) << expr;
  }
  auto v = Run("info.kind");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->string_value(), "schema_x");
  // No variable msg is declared, so the expression must fail at Compile, before any evaluation.
  EXPECT_FALSE(env_.Compile("msg.kind != \"\""));
}

}  // namespace
}  // namespace kelvane::cel
