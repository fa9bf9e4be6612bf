// What both tool handlers share: the context of a call, reading the input file, and the
// texts around a failed post (the post itself is the document commands' Upload).
#pragma once

#include <cstdint>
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

// The largest input file a tool reads.
inline constexpr uint64_t kMaxInputFileBytes = uint64_t{256} << 20;

// Reads a local regular file whole. Fails with "read file: <cause>": besides the system's
// errors, for anything that is no regular file ("open <path>: not a regular file"; a
// directory gives "read <path>: is a directory"), for the server's own standard input or
// output ("open <path>: the server's own standard input", "... output"), and for a file
// larger than kMaxInputFileBytes ("<path>: larger than 256 MiB"), refused before it is read.
Result<std::string> ReadInputFile(const std::string& path);

// What a tool answers: its text, and the same outcome as structured content.
struct ToolOutput {
  std::string text;
  nlohmann::ordered_json structured;
};

// A tool whose call answers with one text (and its structured form). `args` is the call's
// arguments as an object (see ArgumentsObject); `ctx` carries the detail word kUserAgentDetail.
using TextTool = Result<ToolOutput> (*)(app::App& app, const Context& ctx, const nlohmann::json& args);

// The handler that runs `tool` bound to `app`: its output is a success result, its error's
// text an error result.
ToolHandler TextToolHandler(app::App& app, TextTool tool);

}  // namespace kelvane::mcp
