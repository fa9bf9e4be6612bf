/*
 * Checks that a filter compiled from an expression decides message by message what to keep, that
 * unset fields read as their defaults, and that a bad expression gives an error instead of a
 * filter. Compile and Keep can both fail, so the tests assert success before they look at the
 * value.
 */
#include "document/message_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kelvane::document {
namespace {

using api::v1::Document_Validate_Response_Message;
using api::v1::Shared_MessageInfo_SeverityEnum_Value;

Document_Validate_Response_Message Message(std::string kind, Shared_MessageInfo_SeverityEnum_Value severity,
                                           std::string service = "") {
  Document_Validate_Response_Message m;
  m.mutable_info()->set_kind(std::move(kind));
  m.mutable_info()->set_severity(severity);
  // Without a service name the scope stays unset. The error message in the table below is such a
  // case: the expression on scope.service.name must answer false for it, not fail.
  if (!service.empty()) m.mutable_scope()->mutable_service()->set_name(std::move(service));
  return m;
}

TEST(MessageFilterTest, KeepsTheMessagesTheExpressionAccepts) {
  const auto error = Message("vocab/unknown-property", api::v1::Shared_MessageInfo_SeverityEnum_Value_ERROR);
  const auto warning = Message("service/google-seo-hints", api::v1::Shared_MessageInfo_SeverityEnum_Value_WARNING,
                               "service/google-seo-hints");
  // The severity case relies on ERROR being at least 4 and WARNING being below it.
  const struct {
    const char* expression;
    bool keeps_error, keeps_warning;
  } cases[] = {
      {"info.severity >= 4", true, false},
      {"info.kind.startsWith(\"service/\")", false, true},
      {"scope.service.name == \"service/google-seo-hints\"", false, true},
      {"true", true, true},
  };
  for (const auto& c : cases) {
    auto filter = MessageFilter::Compile(c.expression);
    ASSERT_TRUE(filter) << c.expression << ": " << filter.error().message();
    auto kept_error = filter->Keep(error);
    auto kept_warning = filter->Keep(warning);
    // Tests only that both calls gave an answer; an answer of false passes here and is compared
    // below.
    ASSERT_TRUE(kept_error && kept_warning) << c.expression;
    EXPECT_EQ(*kept_error, c.keeps_error) << c.expression;
    EXPECT_EQ(*kept_warning, c.keeps_warning) << c.expression;
  }
}

TEST(MessageFilterTest, AnEmptyMessageReadsAsDefaults) {
  auto filter = MessageFilter::Compile("info.kind == \"\" && info.severity == 0");
  ASSERT_TRUE(filter) << filter.error().message();
  auto kept = filter->Keep(Document_Validate_Response_Message());
  ASSERT_TRUE(kept);
  EXPECT_TRUE(*kept);
}

TEST(MessageFilterTest, ABadExpressionFailsWithItsQuotedText) {
  auto filter = MessageFilter::Compile("info.nonesuch");
  ASSERT_FALSE(filter);
  EXPECT_THAT(filter.error().message(), ::testing::StartsWith("filter: compile \"info.nonesuch\": "));
}

}  // namespace
}  // namespace kelvane::document
