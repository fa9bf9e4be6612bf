#include "document/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/os_error.h"
#include "core/strings.h"
#include "net/multipart.h"

namespace kelvane::document {

void InputOutputFlags::Register(command::FlagSet& flags) {
  flags.String(&in, "in", 'i', "", "Source document (file path, HTTP URL; default stdin).").CompletesFiles();
  flags.String(&in_base, "in-base", 0, "", "Custom base IRI (default source).");
  flags.StringArray(&in_params, "in-param-io", 0, "I/O Read Parameters.").Hidden();
  flags.String(&out, "out", 'o', "", "Output target (default stdout).").CompletesFiles();
}

void ProcessingFlags::Register(command::FlagSet& flags, bool with_capture_offsets) {
  with_capture_offsets_ = with_capture_offsets;
  if (with_capture_offsets)
    flags.Bool(&capture_offsets, "capture-offsets", 0, true, "Enable source offsets metadata in messages.").Hidden();
  flags.Bool(&canonicalize, "canonicalize", 0, false, "Enable canonicalization for deterministic output.");
}

FormFields ProcessingFlags::Fields(const InputOutputFlags& io, FormFields own) const {
  FormFields fields;
  if (!io.in_base.empty()) fields.emplace_back("baseUrl", io.in_base);
  for (auto& field : own) fields.push_back(std::move(field));
  if (with_capture_offsets_) fields.emplace_back("captureOffsets", capture_offsets ? "true" : "false");
  if (canonicalize) fields.emplace_back("canonicalize", "true");
  return fields;
}

std::string UploadFileName(const std::string& in) {
  return in.empty() ? "stdin" : BaseName(in);
}

Result<std::string> ReadInput(app::App& app, const Context& ctx, const InputOutputFlags& flags) {
  auto reader = app.OpenReader(ctx, rdfio::ReaderOptions{.name = flags.in, .params = flags.in_params});
  if (!reader) return Fail(reader.error().Wrap("input"));
  auto content = ReadAll(**reader);
  auto closed = (*reader)->Close();
  if (!content) return Fail(content.error().Wrap("input"));
  if (!closed) return Fail(closed.error().Wrap("input"));
  return content;
}

Result<std::unique_ptr<net::Response>> Upload(app::App& app, const Context& ctx, const InputOutputFlags& flags,
                                              std::string_view input, std::string_view endpoint,
                                              const FormFields& fields) {
  net::MultipartWriter form;
  Result<> built = form.AddFile("sourceFile", UploadFileName(flags.in), input);
  for (const auto& [name, value] : fields)
    if (built) built = form.AddField(name, value);
  if (built) built = form.Close();
  if (!built) return Fail(built.error().Wrap("multipart"));
  const std::string content_type = form.ContentType();
  // The body borrows `input`, which the caller keeps until the response is done.
  net::Body body = form.TakeBody();

  auto request = app.NewRequestWithContext(ctx, "POST", std::string(endpoint), std::string());
  if (!request) return Fail(request.error().Wrap("failed to build request"));
  request->headers.Set("Content-Type", content_type);
  // The client takes the request, body and all; keep its head for the error report.
  const net::Request head{request->context, request->method, request->url, request->headers, {}};
  request->body = std::move(body);

  auto response = app.GetClient()->Do(std::move(*request));
  if (!response) return Fail(response.error().Wrap("failed to execute request"));
  if ((*response)->status < 200 || (*response)->status > 299)
    return std::unexpected(app.HandleErrorResponse(head, **response));
  return response;
}

Result<> RunDocumentCall(app::App& app, const Context& ctx, const InputOutputFlags& io, const DocumentCall& call) {
  // A web input, the upload and the answer show their progress on a terminal; the line is
  // gone before the command's outcome is printed.
  const app::TransferProgressScope progress = app.ShowTransferProgress();
  auto input = ReadInput(app, ctx, io);
  if (!input) return std::unexpected(input.error());

  auto response = Upload(app, ctx, io, *input, call.endpoint, call.fields);
  if (!response) return std::unexpected(response.error());

  std::unique_ptr<OutputTarget> target;
  const OpenOutput open_output = [&]() -> Result<OutputStream*> {
    if (!target) {
      auto opened = OutputTarget::Open(app, io.out);
      if (!opened) return std::unexpected(opened.error());
      target = std::move(*opened);
    }
    return &target->Stream();
  };
  return call.write_answer(**response, *input, open_output);
}

OutputTarget::~OutputTarget() {
  owned_.reset();
  if (fd_ >= 0) ::close(fd_);  // a close failure is ignored: the output was already written
}

Result<std::unique_ptr<OutputTarget>> OutputTarget::Open(app::App& app, const std::string& path) {
  std::unique_ptr<OutputTarget> target(new OutputTarget());
  if (path.empty()) {
    target->stream_ = &app.Stdout();
    return target;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(fmt::format("output: {}", OsError("open", path, errno)));
  target->fd_ = fd;
  target->owned_ = std::make_unique<FdOutput>(fd);
  target->stream_ = target->owned_.get();
  return target;
}

}  // namespace kelvane::document
