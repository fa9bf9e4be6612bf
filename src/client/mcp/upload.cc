#include "mcp/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/os_error.h"
#include "mcp/arguments.h"
#include "rdfio/streams.h"

namespace kelvane::mcp {

namespace {

// True when `st` is the file behind descriptor `fd` of this process.
bool SameFile(const struct stat& st, int fd) {
  struct stat other {};
  return ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// Why the opened file `st` is no input: empty when it is one.
std::string Refusal(const std::string& path, const struct stat& st) {
  // The server's own streams carry the protocol: reading one would take requests away
  // from the server and upload them.
  if (SameFile(st, STDIN_FILENO)) return fmt::format("open {}: the server's own standard input", path);
  if (SameFile(st, STDOUT_FILENO)) return fmt::format("open {}: the server's own standard output", path);
  if (S_ISDIR(st.st_mode)) return OsError("read", path, EISDIR);
  // A pipe, a socket or a device may never end, or block the reader for good.
  if (!S_ISREG(st.st_mode)) return fmt::format("open {}: not a regular file", path);
  if (static_cast<uint64_t>(st.st_size) > kMaxInputFileBytes)
    return fmt::format("{}: larger than {} MiB", path, kMaxInputFileBytes >> 20);
  return {};
}

}  // namespace

Result<std::string> ReadInputFile(const std::string& path) {
  // Opened without blocking: opening a FIFO that has no writer waits for one otherwise.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("read file: {}", OsError("open", path, errno)));
  struct stat st {};
  std::string refused = ::fstat(fd, &st) != 0 ? OsError("stat", path, errno) : Refusal(path, st);
  if (!refused.empty()) {
    ::close(fd);
    return Fail("read file: " + refused);
  }
  // The size is known, so the content is read into one buffer of that size. A file that
  // reports none (the kernel's pseudo-files) or grows meanwhile is still held to the bound.
  rdfio::FdInputStream in(fd, path);
  auto content = ReadAll(in, kMaxInputFileBytes);
  ::close(fd);
  if (!content) return Fail(content.error().Wrap("read file"));
  return content;
}

ToolHandler TextToolHandler(app::App& app, TextTool tool) {
  return [&app, tool](const Context& call_ctx, const nlohmann::json& arguments) {
    const Context ctx = call_ctx.With(app::kUserAgentDetailsContextKey, std::string(kUserAgentDetail));
    auto output = tool(app, ctx, ArgumentsObject(arguments));
    if (!output) return ToolResult::Failure(output.error().message());
    return ToolResult::Success(std::move(output->text), std::move(output->structured));
  };
}

}  // namespace kelvane::mcp
