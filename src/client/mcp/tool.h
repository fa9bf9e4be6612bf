// Tools as the server offers them: a description for tools/list and a handler for tools/call.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/context.h"

namespace kelvane::mcp {

// What a tool call gives back: one text content, flagged when the call failed. A failure
// here is an ordinary result the model can read, not a protocol error. A success may carry
// the same outcome as structured content too, shaped as the tool's output schema says; it
// reaches only clients of a revision that knows structured content.
struct ToolResult {
  std::string text;
  bool is_error = false;
  nlohmann::ordered_json structured;  // null: none

  static ToolResult Success(std::string text, nlohmann::ordered_json structured = nullptr) {
    return {std::move(text), false, std::move(structured)};
  }
  static ToolResult Failure(std::string text) { return {std::move(text), true, nullptr}; }
};

// Runs one call. `arguments` is the call's "arguments" member as sent (possibly absent,
// then null, or not an object). May run on several threads at once.
using ToolHandler = std::function<ToolResult(const Context& ctx, const nlohmann::json& arguments)>;

struct Tool {
  std::string name;
  std::string description;
  nlohmann::ordered_json input_schema;   // a JSON Schema of type object
  nlohmann::ordered_json output_schema;  // of the structured content; null: none
  nlohmann::ordered_json annotations;    // behaviour hints; omitted when null
};

// The tool as tools/list lists it; the output schema only `with_output_schema`.
nlohmann::ordered_json ToolToJson(const Tool& tool, bool with_output_schema);

}  // namespace kelvane::mcp
