// The document upload flow shared by process, export and validate: read the input whole,
// post it as a multipart form with the command's text fields, and hand a successful
// response back to the command, which then opens its output target. The MCP tools post
// their files with the same Upload.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/exchange.h"
#include "command/command.h"
#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"
#include "net/http.h"

namespace kelvane::document {

// Flags every document command has, registered first and in this order.
struct InputOutputFlags {
  std::string in;
  std::string in_base;
  std::vector<std::string> in_params;
  std::string out;

  void Register(command::FlagSet& flags);
  // The name the upload and the report give the source: --in, or "stdin" when empty.
  std::string SourceName() const { return in.empty() ? "stdin" : in; }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The processing options of the document commands, registered after the input/output flags
// (and a command's own flags). The hidden --capture-offsets is offered by process and validate
// only; export has --canonicalize alone.
struct ProcessingFlags {
  bool capture_offsets = true;
  bool canonicalize = false;

  void Register(command::FlagSet& flags, bool with_capture_offsets = true);
  // The form fields, in this order: "baseUrl" (only when --in-base is set), `own` (the
  // command's own fields), "captureOffsets" (always, when offered) and "canonicalize" (only
  // when true).
  FormFields Fields(const InputOutputFlags& io, FormFields own = {}) const;

 private:
  bool with_capture_offsets_ = true;
};

// Opens --in through the application's resource managers and reads it whole.
Result<std::string> ReadInput(app::App& app, const Context& ctx, const InputOutputFlags& flags);

// The POST of a document to `endpoint`: a multipart body of the file part "sourceFile"
// (named UploadFileName(in), holding `content`, which it borrows), then `fields` in order.
// Fails with "multipart: <cause>".
Result<app::OutgoingRequest> UploadRequest(std::string_view endpoint, const std::string& in, std::string_view content,
                                           const FormFields& fields);

// Posts the UploadRequest with app::Send, with `texts` around its failures, and returns the
// response of a 2xx status. `content` must outlive the response.
Result<std::unique_ptr<net::Response>> Upload(app::App& app, const Context& ctx, std::string_view endpoint,
                                              const std::string& in, std::string_view content,
                                              const FormFields& fields, const app::SendFailureTexts& texts);

// Opens the command's output target (an OutputTarget) and returns its stream.
using OpenOutput = std::function<Result<OutputStream*>()>;

// What sets one document command apart: the endpoint it posts to, the form fields sent after
// the file part, and how it writes the answer. RunDocumentCall drives every command with one.
struct DocumentCall {
  std::string_view endpoint;
  FormFields fields;
  // Turns a successful response into the command's output. `input` is the uploaded document.
  // The output is opened through `open_output` only once the answer is known to be good, so a
  // failed request or an undecodable answer leaves an existing --out file as it was.
  std::function<Result<>(net::Response& response, std::string_view input, const OpenOutput& open_output)>
      write_answer;
};

// Reads --in whole, uploads it with `call`'s fields to its endpoint and hands a successful
// response to `call.write_answer`.
Result<> RunDocumentCall(app::App& app, const Context& ctx, const InputOutputFlags& io, const DocumentCall& call);

// The multipart file name: the last slash-separated element of --in, or "stdin".
std::string UploadFileName(const std::string& in);

}  // namespace kelvane::document
