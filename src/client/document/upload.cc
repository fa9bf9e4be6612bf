/*
 * Carries one document from its source to the service and hands the answer to the command's
 * writer. RunDocumentCall chains ReadInput, Upload and write_answer, and returns at the first
 * failure. Upload gets its request from UploadRequest, so a form that cannot be built is never
 * sent. The input string stays in RunDocumentCall for the whole call, because the form borrows it
 * and write_answer gets a view of it.
 */
#include "document/upload.h"

#include "core/strings.h"
#include "document/output_target.h"
#include "net/multipart.h"
#include "net/url.h"

namespace kelvane::document {

void InputOutputFlags::Register(command::FlagSet& flags) {
  flags.String(&in, "in", 'i', "", "Source document (file path, HTTP URL; default stdin).")
      .CompletesFiles()
      .ShownAs(net::Redacted);  // a URL's password stays out of the process list
  flags.String(&in_base, "in-base", 0, "", "Custom base IRI (default source).");
  flags.StringArray(&in_params, "in-param-io", 0, "I/O Read Parameters.").Hidden();
  flags.String(&out, "out", 'o', "", "Output target (default stdout).").CompletesFiles();
}

void ProcessingFlags::Register(command::FlagSet& flags, bool with_capture_offsets) {
  // Fields reads this later: without it, a command that does not offer the flag would still send
  // captureOffsets, whose value defaults to true.
  with_capture_offsets_ = with_capture_offsets;
  if (with_capture_offsets)
    flags.Bool(&capture_offsets, "capture-offsets", 0, true, "Enable source offsets metadata in messages.").Hidden();
  flags.Bool(&canonicalize, "canonicalize", 0, false, "Enable canonicalization for deterministic output.");
}

// With no --in-base, `own` holding format=x and both flags at their defaults, the result is
// format=x, captureOffsets=true.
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
  // Closes before either result is checked, so a failed read still closes the reader. The read
  // error wins when both fail, and a failed close alone discards the content.
  auto closed = (*reader)->Close();
  if (!content) return Fail(content.error().Wrap("input"));
  if (!closed) return Fail(closed.error().Wrap("input"));
  return content;
}

Result<app::OutgoingRequest> UploadRequest(std::string_view endpoint, const std::string& in, std::string_view content,
                                           const FormFields& fields) {
  net::MultipartWriter form;
  Result<> built = form.AddFile("sourceFile", UploadFileName(in), content);
  for (const auto& [name, value] : fields)
    if (built) built = form.AddField(name, value);
  if (built) built = form.Close();
  if (!built) return Fail(built.error().Wrap("multipart"));
  app::OutgoingRequest request{.method = "POST", .path = std::string(endpoint)};
  // The header must come from the writer that made the body, as it names the boundary between the
  // parts.
  request.headers.Set("Content-Type", form.ContentType());
  request.body = form.TakeBody();
  return request;
}

Result<std::unique_ptr<net::Response>> Upload(app::App& app, const Context& ctx, std::string_view endpoint,
                                              const std::string& in, std::string_view content,
                                              const FormFields& fields, const app::SendFailureTexts& texts) {
  auto request = UploadRequest(endpoint, in, content, fields);
  if (!request) return std::unexpected(request.error());
  auto sent = app::Send(app, ctx, std::move(*request), texts);
  if (!sent) return std::unexpected(sent.error());
  return std::move(sent->response);
}

Result<> RunDocumentCall(app::App& app, const Context& ctx, const InputOutputFlags& io, const DocumentCall& call) {
  // A web input, the upload and the answer show their progress on a terminal; the line is
  // gone before the command's outcome is printed.
  const app::TransferProgressScope progress = app.ShowTransferProgress();
  auto input = ReadInput(app, ctx, io);
  if (!input) return std::unexpected(input.error());

  auto response = Upload(app, ctx, call.endpoint, io.in, *input, call.fields, app::kCommandFailureTexts);
  if (!response) return std::unexpected(response.error());

  // Declared outside the lambda so the stream it hands out stays valid until write_answer has
  // returned. It stays null if write_answer never asks for the output.
  std::unique_ptr<OutputTarget> target;
  const OpenOutput open_output = [&]() -> Result<OutputStream*> {
    // A repeated call returns the stream already open instead of opening --out again; after a
    // failed open, the next call tries again.
    if (!target) {
      auto opened = OutputTarget::Open(app, io.out);
      if (!opened) return std::unexpected(opened.error());
      target = std::move(*opened);
    }
    return &target->Stream();
  };
  return call.write_answer(**response, *input, open_output);
}

}  // namespace kelvane::document
