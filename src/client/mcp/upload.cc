#include "mcp/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/os_error.h"
#include "core/strings.h"
#include "document/upload.h"
#include "net/multipart.h"
#include "rdfio/streams.h"

namespace kelvane::mcp {

const nlohmann::json& ArgumentsObject(const nlohmann::json& arguments) {
  static const nlohmann::json kEmpty = nlohmann::json::object();
  return arguments.is_object() ? arguments : kEmpty;
}

Result<std::string> RequiredString(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) return Fail(fmt::format("required argument {} not found", Quote(name)));
  if (!it->is_string()) return Fail(fmt::format("argument {} is not a string", Quote(name)));
  return it->get<std::string>();
}

std::string OptionalString(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<std::string> ReadInputFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("read file: {}", OsError("open", path, errno)));
  rdfio::FdInputStream in(fd, path);
  auto content = ReadAll(in);
  ::close(fd);
  if (!content) return Fail(content.error().Wrap("read file"));
  return content;
}

Result<std::unique_ptr<net::Response>> PostDocument(app::App& app, const Context& ctx, const std::string& input_path,
                                                    std::string_view content, std::string_view endpoint,
                                                    const std::vector<std::pair<std::string, std::string>>& fields) {
  net::MultipartWriter form;
  Result<> built = form.AddFile("sourceFile", document::UploadFileName(input_path), content);
  for (const auto& [name, value] : fields)
    if (built) built = form.AddField(name, value);
  if (built) built = form.Close();
  if (!built) return Fail(built.error().Wrap("multipart"));

  auto request = app.NewRequestWithContext(ctx, "POST", std::string(endpoint), std::string());
  if (!request) return Fail(request.error().Wrap("request"));
  request->headers.Set("Content-Type", form.ContentType());
  // The client takes the request; its head stays here for the error report.
  const net::Request head{request->context, request->method, request->url, request->headers, {}};
  request->body = form.TakeBody();  // borrows `content`, which outlives the response

  auto response = app.GetClient()->Do(std::move(*request));
  if (!response) return Fail(response.error().Wrap("request"));
  if ((*response)->status < 200 || (*response)->status > 299)
    return std::unexpected(app.HandleErrorResponse(head, **response));
  return response;
}

}  // namespace kelvane::mcp
