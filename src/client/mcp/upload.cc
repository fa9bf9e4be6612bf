#include "mcp/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/os_error.h"
#include "mcp/arguments.h"
#include "rdfio/streams.h"

namespace kelvane::mcp {

Result<std::string> ReadInputFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("read file: {}", OsError("open", path, errno)));
  rdfio::FdInputStream in(fd, path);
  auto content = ReadAll(in);
  ::close(fd);
  if (!content) return Fail(content.error().Wrap("read file"));
  return content;
}

ToolHandler TextToolHandler(app::App& app, TextTool tool) {
  return [&app, tool](const Context& call_ctx, const nlohmann::json& arguments) {
    const Context ctx = call_ctx.With(app::kUserAgentDetailsContextKey, std::string(kUserAgentDetail));
    auto text = tool(app, ctx, ArgumentsObject(arguments));
    return text ? ToolResult::Success(std::move(*text)) : ToolResult::Failure(text.error().message());
  };
}

}  // namespace kelvane::mcp
