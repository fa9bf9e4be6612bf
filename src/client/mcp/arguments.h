// Readers of a tool call's arguments, the JSON object a client sends with tools/call.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace kelvane::mcp {

// The call's arguments as an object: anything else counts as an empty object.
const nlohmann::json& ArgumentsObject(const nlohmann::json& arguments);
// A required string argument. Fails with "required argument <quoted name> not found" when it
// is missing and "argument <quoted name> is not a string" when it has another type (names
// quoted as Quote does).
Result<std::string> RequiredString(const nlohmann::json& args, std::string_view name);
// An optional string argument; any other type counts as absent (empty).
std::string OptionalString(const nlohmann::json& args, std::string_view name);

}  // namespace kelvane::mcp
