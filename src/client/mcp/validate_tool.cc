// validate_structured_data: uploads a local file to the validate endpoint and answers with
// the service's messages as compact JSON records, and as structured content with their
// metadata and a count by severity.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document/upload.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "mcp/arguments.h"
#include "mcp/tools.h"
#include "mcp/upload.h"
#include "protojson/json_decode.h"

namespace kelvane::mcp {
namespace {

using OJson = nlohmann::ordered_json;
using kelvane::api::v1::Document_Validate_Response;
using Severity = kelvane::api::v1::Shared::MessageInfo::SeverityEnum;

std::string SeverityText(int severity) {
  switch (severity) {
    case Severity::DEBUG: return "debug";
    case Severity::INFO: return "info";
    case Severity::WARNING: return "warning";
    case Severity::ERROR: return "error";
    case Severity::FATAL: return "fatal";
    default: return "unspecified";
  }
}

// An offset without its display suffix: the text before the first ";".
std::string SimplifyOffset(const std::string& offset) { return offset.substr(0, offset.find(';')); }

std::vector<std::string> SourceOffsets(const Document_Validate_Response::Message::MessageScope& scope) {
  std::vector<std::string> out;
  if (scope.has_service()) {
    for (const std::string& offset : scope.service().source_offsets()) out.push_back(SimplifyOffset(offset));
  } else if (scope.has_graph_statement()) {
    // Only the object's offset places a statement for the model; subject and predicate
    // offsets are not used.
    for (const auto& entry : scope.graph_statement().source_offsets())
      if (entry.has_o()) out.push_back(SimplifyOffset(entry.o()));
  }
  return out;
}

// Compact JSON with <, > and & escaped, so the text can be embedded in HTML safely. The
// three characters only occur inside strings, where the escapes mean the same.
std::string EncodeRecords(const OJson& records) {
  const std::string text = records.dump(-1, ' ', false, OJson::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

// What the structured record adds to the text's: the message's metadata (a term, a
// suggestion, the feature and path of a rich-result finding, ...) and its links, when the
// service sent any. The links own the name "links".
OJson Metadata(const kelvane::api::v1::Shared::MessageInfo& info) {
  OJson metadata = OJson::object();
  std::vector<std::pair<std::string, std::string>> entries(info.metadata().begin(), info.metadata().end());
  std::sort(entries.begin(), entries.end());  // a map's order is no order
  for (auto& [key, value] : entries)
    if (key != "links") metadata[key] = std::move(value);
  if (info.links_size() > 0) {
    OJson links = OJson::array();
    for (const auto& link : info.links()) links.push_back({{"description", link.description()}, {"url", link.url()}});
    metadata["links"] = std::move(links);
  }
  return metadata;
}

// The records of the messages that have an info, as text (compact JSON) and as structured
// content: the same records, each with its metadata, and the count of each severity.
ToolOutput Output(const Document_Validate_Response& result) {
  OJson records = OJson::array();
  OJson messages = OJson::array();
  int64_t errors = 0, warnings = 0, infos = 0;
  for (const auto& message : result.data()) {
    if (!message.has_info()) continue;
    const int severity = message.info().severity();
    errors += severity == Severity::ERROR || severity == Severity::FATAL;
    warnings += severity == Severity::WARNING;
    infos += severity == Severity::INFO;
    OJson record{{"info",
                  {{"kind", message.info().kind()},
                   {"severity", SeverityText(severity)},
                   {"description", message.info().description()}}}};
    if (auto offsets = SourceOffsets(message.scope()); !offsets.empty()) record["source_offsets"] = offsets;
    OJson structured = record;
    if (OJson metadata = Metadata(message.info()); !metadata.empty()) structured["metadata"] = std::move(metadata);
    records.push_back(std::move(record));
    messages.push_back(std::move(structured));
  }
  return ToolOutput{
      .text = EncodeRecords(records),
      .structured = {{"messages", std::move(messages)},
                     {"summary", {{"errors", errors}, {"warnings", warnings}, {"infos", infos}}}},
  };
}

// The seo targets mapped to service names, in order; anything unknown is dropped.
document::FormFields ServiceFields(const nlohmann::json& args) {
  document::FormFields fields;
  auto seo = args.find("seo");
  if (seo == args.end() || !seo->is_array()) return fields;
  for (const auto& target : *seo) {
    if (target == "google") fields.emplace_back("services", "service/google-seo-hints");
    else if (target == "yandex") fields.emplace_back("services", "service/yandex-seo-hints");
  }
  return fields;
}

Result<ToolOutput> Validate(app::App& app, const Context& ctx, const nlohmann::json& args) {
  auto input_path = RequiredString(args, "input_path");
  if (!input_path) return std::unexpected(input_path.error());
  auto content = ReadInputFile(*input_path);
  if (!content) return std::unexpected(content.error());

  document::FormFields fields = {{"captureOffsets", "true"}};
  for (auto& f : ServiceFields(args)) fields.push_back(std::move(f));
  auto response =
      document::Upload(app, ctx, "/v1/document.validate", *input_path, *content, fields, kToolFailureTexts);
  if (!response) return std::unexpected(response.error());

  // The answer is read as JSON whatever its content type says.
  auto body = ReadAllPadded((*response)->Body(), protojson::kDecodeTailRoom);
  (*response)->Close();
  if (!body) return Fail(body.error().Wrap("response"));
  Document_Validate_Response result;
  if (auto d = protojson::DecodeJsonBuffer(*body, result); !d) return Fail(d.error().Wrap("response"));

  return Output(result);
}

}  // namespace

ToolHandler BuildValidateHandler(app::App& app) { return TextToolHandler(app, Validate); }

}  // namespace kelvane::mcp
