// Tools as the server offers them: a description for tools/list and a handler for tools/call.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/context.h"

namespace kelvane::mcp {

// What a tool call gives back: one text content, flagged when the call failed. A failure
// here is an ordinary result the model can read, not a protocol error.
struct ToolResult {
  std::string text;
  bool is_error = false;

  static ToolResult Success(std::string text) { return {std::move(text), false}; }
  static ToolResult Failure(std::string text) { return {std::move(text), true}; }
};

// Runs one call. `arguments` is the call's "arguments" member as sent (possibly absent,
// then null, or not an object). May run on several threads at once.
using ToolHandler = std::function<ToolResult(const Context& ctx, const nlohmann::json& arguments)>;

struct Tool {
  std::string name;
  std::string description;
  nlohmann::ordered_json input_schema;  // a JSON Schema of type object
  nlohmann::ordered_json annotations;   // behaviour hints; omitted when null
};

// The tool as tools/list lists it.
nlohmann::ordered_json ToolToJson(const Tool& tool);

}  // namespace kelvane::mcp
