// The validate command's filters over the generated service messages
// (built only when the kelvane_proto target exists).
#include <gtest/gtest.h>

#include "cel/cel.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::cel {
namespace {

using api::v1::Document_Validate_Response_Message_MessageScope;
using api::v1::Shared_MessageInfo;

// Holds one environment and two messages; a test fills the messages first, then runs filters that
// read them as info and scope.
class CelServiceMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = Shared_MessageInfo::descriptor();
    const auto* scope = Document_Validate_Response_Message_MessageScope::descriptor();
    ASSERT_TRUE(env_.AddMessageType(info));
    ASSERT_TRUE(env_.AddMessageType(scope));
    ASSERT_TRUE(env_.AddVariable("info", Type::Message(info)));
    ASSERT_TRUE(env_.AddVariable("scope", Type::Message(scope)));
  }

  // A failure at any of the three stages comes back as a failed Result, so the caller can print
  // its message. The activation is given pointers to the fixture's messages, which outlive the
  // evaluation.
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
  Shared_MessageInfo info_;
  Document_Validate_Response_Message_MessageScope scope_;
};

TEST_F(CelServiceMessagesTest, Filters) {
  info_.set_kind("schema_x");
  // Set by number so that the filters can compare it both with 4 and with the enum constant ERROR.
  info_.set_severity(static_cast<Shared_MessageInfo::SeverityEnum::Value>(4));
  (*info_.mutable_metadata())["property"] = "startDate";
  // mutable_service() also makes the service field present, while graph_statement stays unset; the
  // has() filter relies on both.
  scope_.mutable_service()->add_source_offsets("L1C1");
  // The last filter reads through the unset graph_statement and expects an empty string, not an
  // error.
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
  // The environment declares info and scope but no msg, so this name is refused at compile time.
  EXPECT_FALSE(env_.Compile("msg.kind != \"\""));
}

}  // namespace
}  // namespace kelvane::cel
