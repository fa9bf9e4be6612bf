// The descriptions tools/list gives of the two tools.
#include "mcp/tools.h"

namespace kelvane::mcp {
namespace {

using OJson = nlohmann::ordered_json;

constexpr const char* kInputPathDescription = "Local filesystem path to read (JSON-LD, RDFa, Microdata recommended).";

// Both tools send local files to a remote service and may write files: neither read-only
// nor idempotent, and open to the world.
OJson Annotations() {
  return {{"readOnlyHint", false}, {"destructiveHint", true}, {"idempotentHint", false}, {"openWorldHint", true}};
}

OJson StringProperty(const char* description) { return {{"type", "string"}, {"description", description}}; }
OJson Typed(const char* type) { return {{"type", type}}; }
OJson Object(OJson properties, OJson required) {
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// The structured content of a validate result: the records of the text, each with the
// message's metadata when it has any, and the count of each severity (a fatal message counts
// as an error).
OJson ValidateOutputSchema() {
  OJson info = Object({{"kind", Typed("string")},
                       {"severity", {{"type", "string"},
                                     {"enum", {"debug", "info", "warning", "error", "fatal", "unspecified"}}}},
                       {"description", Typed("string")}},
                      {"kind", "severity", "description"});
  OJson link = Object({{"description", Typed("string")}, {"url", Typed("string")}}, {"description", "url"});
  OJson metadata = {{"type", "object"},
                    {"description", "The message's further values (a term, a suggestion, the feature and path of "
                                    "a rich-result finding) and its links."},
                    {"properties", {{"links", {{"type", "array"}, {"items", std::move(link)}}}}},
                    {"additionalProperties", Typed("string")}};
  OJson message = Object({{"info", std::move(info)},
                          {"source_offsets", {{"type", "array"}, {"items", Typed("string")}}},
                          {"metadata", std::move(metadata)}},
                         {"info"});
  OJson summary = Object({{"errors", Typed("integer")}, {"warnings", Typed("integer")}, {"infos", Typed("integer")}},
                         {"errors", "warnings", "infos"});
  return Object({{"messages", {{"type", "array"}, {"items", std::move(message)}}}, {"summary", std::move(summary)}},
                {"messages", "summary"});
}

// The structured content of a convert result: the file written, the converted document's
// media type and its size.
OJson ConvertOutputSchema() {
  return Object({{"path", Typed("string")}, {"media_type", Typed("string")}, {"bytes", Typed("integer")}},
                {"path", "media_type", "bytes"});
}

}  // namespace

Tool BuildValidateTool() {
  OJson properties = OJson::object();
  properties["input_path"] = StringProperty(kInputPathDescription);
  properties["seo"] = {{"type", "array"},
                       {"description", "Optional SEO targets (google recommended)."},
                       {"items", {{"type", "string"}, {"enum", {"google", "yandex"}}}}};
  return Tool{
      .name = kValidateToolName,
      .description = "Validate a document's structured data and its SEO compatibility "
                     "(e.g. Schema.org vocabulary, Google's Rich Results Test).",
      .input_schema = {{"type", "object"}, {"properties", std::move(properties)}, {"required", {"input_path"}}},
      .output_schema = ValidateOutputSchema(),
      .annotations = Annotations(),
  };
}

Tool BuildConvertTool() {
  OJson properties = OJson::object();
  properties["input_path"] = StringProperty(kInputPathDescription);
  properties["output_path"] = StringProperty(
      "Local filesystem path to write results. If omitted, a temporary file is created and caller must handle "
      "cleanup. The path is written as given: an existing file is truncated and a symbolic link is followed.");
  properties["format"] = {{"type", "string"},
                          {"description", "Output format. Defaults to jsonld."},
                          {"enum", {"jsonld", "ntriples", "turtle"}}};
  return Tool{
      .name = kConvertToolName,
      .description = "Convert document into an alternate RDF format.",
      .input_schema = {{"type", "object"}, {"properties", std::move(properties)}, {"required", {"input_path"}}},
      .output_schema = ConvertOutputSchema(),
      .annotations = Annotations(),
  };
}

}  // namespace kelvane::mcp
