// The validate command's filter over arbitrary bytes, compiled and then evaluated on fixed
// messages: one with a service scope, one with a statement scope, and an empty one.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/message_filter.h"
#include "kelvane/api/v1/document_validate.pb.h"

namespace {

using kelvane::api::v1::Document_Validate_Response_Message;
using kelvane::api::v1::Shared_MessageInfo;

// Returns three messages, so a filter meets set and unset fields under both kinds of scope.
std::vector<Document_Validate_Response_Message> SampleMessages() {
  // Sized up front, so the pointers taken into its elements below stay valid. The third element is
  // never touched and remains the empty message.
  std::vector<Document_Validate_Response_Message> messages(3);
  Shared_MessageInfo* info = messages[0].mutable_info();
  info->set_kind("schema_x");
  info->set_severity(Shared_MessageInfo::SeverityEnum::ERROR);
  info->set_description("startDate: expected a date, found \"soon\"");
  (*info->mutable_metadata())["property"] = "startDate";
  (*info->mutable_metadata())["expected"] = "Date";
  auto* link = info->add_links();
  link->set_description("Event");
  link->set_url("https://schema.example/Event");
  auto* service = messages[0].mutable_scope()->mutable_service();
  service->set_name("google-seo-hints");
  service->add_source_offsets("L1C1:L3C9");
  service->add_source_offsets("L7C2");

  // From here `info` points into the second message; the first one's info is complete.
  info = messages[1].mutable_info();
  info->set_kind("hint");
  info->set_severity(Shared_MessageInfo::SeverityEnum::WARNING);
  auto* statement = messages[1].mutable_scope()->mutable_graph_statement();
  statement->mutable_s()->set_bnode("_:b0");
  statement->mutable_p()->set_iri("https://schema.example/name");
  auto* literal = statement->mutable_o()->mutable_literal();
  // Three characters but five bytes in UTF-8, so string operations in a filter meet multi-byte
  // text.
  literal->set_lexical_form("Été");
  literal->mutable_language_tag()->set_language("fr");
  // Just the object gets an offset; s and p stay unset in this entry.
  statement->add_source_offsets()->set_o("L2C5;cut");
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and reused for every later input; being const, they stay the same from
  // one input to the next.
  static const std::vector<Document_Validate_Response_Message> messages = SampleMessages();
  std::string_view expression(reinterpret_cast<const char*>(data), size);
  auto filter = kelvane::document::MessageFilter::Compile(expression);
  // Bytes that do not compile end here, as there is nothing to evaluate.
  if (!filter) return 0;
  // The result is dropped: this target looks for crashes, not for a particular verdict.
  for (const auto& message : messages) (void)filter->Keep(message);
  return 0;
}
