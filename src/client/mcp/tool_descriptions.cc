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
      .annotations = Annotations(),
  };
}

Tool BuildConvertTool() {
  OJson properties = OJson::object();
  properties["input_path"] = StringProperty(kInputPathDescription);
  properties["output_path"] = StringProperty(
      "Local filesystem path to write results. If omitted, a temporary file is created and caller must handle "
      "cleanup.");
  properties["format"] = {{"type", "string"},
                          {"description", "Output format. Defaults to jsonld."},
                          {"enum", {"jsonld", "ntriples", "turtle"}}};
  return Tool{
      .name = kConvertToolName,
      .description = "Convert document into an alternate RDF format.",
      .input_schema = {{"type", "object"}, {"properties", std::move(properties)}, {"required", {"input_path"}}},
      .annotations = Annotations(),
  };
}

}  // namespace kelvane::mcp
