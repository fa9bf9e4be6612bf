// convert_structured_data: uploads a local file to the export endpoint and stores the
// converted document in a file, named by the caller or created in the temporary directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.h"
#include "mcp/temp_file.h"
#include "mcp/tools.h"
#include "mcp/upload.h"
#include "rdfio/streams.h"

namespace kelvane::mcp {
namespace {

// Closes a file descriptor when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

Result<std::string> Convert(app::App& app, const Context& call_ctx, const nlohmann::json& arguments) {
  const Context ctx = call_ctx.With(app::kUserAgentDetailsContextKey, std::string(kUserAgentDetail));
  const nlohmann::json& args = ArgumentsObject(arguments);
  auto input_path = RequiredString(args, "input_path");
  if (!input_path) return std::unexpected(input_path.error());
  std::string format = OptionalString(args, "format");
  if (format.empty()) format = "jsonld";
  const std::string output_path = OptionalString(args, "output_path");

  auto content = ReadInputFile(*input_path);
  if (!content) return std::unexpected(content.error());
  auto response = PostDocument(app, ctx, *input_path, *content, "/v1/document.export", {{"format", format}});
  if (!response) return std::unexpected(response.error());

  // The destination is opened only once the service has answered well.
  std::string path;
  int fd = -1;
  if (!output_path.empty()) {
    fd = ::open(output_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail("create file: " + OsError("open", output_path, errno));
    path = output_path;
  } else {
    auto temp = CreateTempFile("kelvane-export-*." + (format == "ntriples" ? std::string("nt") : format));
    if (!temp) return Fail(temp.error().Wrap("temp file"));
    fd = temp->fd;
    path = std::move(temp->path);
  }
  FdCloser closer{fd};
  rdfio::FdOutputStream file(fd, path);
  if (auto copied = Copy((*response)->Body(), file); !copied) return Fail(copied.error().Wrap("write"));
  return path;
}

}  // namespace

ToolHandler BuildExportHandler(app::App& app) {
  return [&app](const Context& ctx, const nlohmann::json& arguments) {
    auto text = Convert(app, ctx, arguments);
    return text ? ToolResult::Success(std::move(*text)) : ToolResult::Failure(text.error().message());
  };
}

}  // namespace kelvane::mcp
