// What both tool handlers share: reading their arguments and the input file, and posting
// the file to a document endpoint.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "core/context.h"
#include "core/error.h"
#include "net/http.h"

namespace kelvane::mcp {

// The User-Agent detail word of requests made by tools.
inline constexpr const char* kUserAgentDetail = "cli-mcp";

// The call's arguments as an object: anything else counts as an empty object.
const nlohmann::json& ArgumentsObject(const nlohmann::json& arguments);
// A required string argument: "required argument %q not found" when missing, "argument %q
// is not a string" when of another type.
Result<std::string> RequiredString(const nlohmann::json& args, std::string_view name);
// An optional string argument; any other type counts as absent (empty).
std::string OptionalString(const nlohmann::json& args, std::string_view name);

// Reads a local file whole: "read file: %v" on failure.
Result<std::string> ReadInputFile(const std::string& path);

// Posts `content` as the file part "sourceFile" (named after the last element of
// `input_path`) followed by `fields` to `endpoint`. A status outside 200-299 gives the
// error of App::HandleErrorResponse; other failures are "multipart: %v" and "request: %v".
Result<std::unique_ptr<net::Response>> PostDocument(app::App& app, const Context& ctx, const std::string& input_path,
                                                    std::string_view content, std::string_view endpoint,
                                                    const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace kelvane::mcp
