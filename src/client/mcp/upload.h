// What both tool handlers share: the context of a call, reading the input file, and the
// texts around a failed post (the post itself is the document commands' Upload).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/exchange.h"
#include "core/context.h"
#include "core/error.h"
#include "mcp/tool.h"

namespace kelvane::mcp {

// The User-Agent detail word of requests made by tools.
inline constexpr const char* kUserAgentDetail = "cli-mcp";

// A tool's request that cannot be built or sent fails with "request: <cause>".
inline constexpr app::SendFailureTexts kToolFailureTexts{"request", "request"};

// Reads a local file whole. Fails with "read file: <cause>".
Result<std::string> ReadInputFile(const std::string& path);

// A tool whose call answers with one text. `args` is the call's arguments as an object (see
// ArgumentsObject); `ctx` carries the detail word kUserAgentDetail.
using TextTool = Result<std::string> (*)(app::App& app, const Context& ctx, const nlohmann::json& args);

// The handler that runs `tool` bound to `app`: its text is a success result, its error's text
// an error result.
ToolHandler TextToolHandler(app::App& app, TextTool tool);

}  // namespace kelvane::mcp
