// `kelvane process`: upload a document and print the processed dataset as JSON.
#include <fmt/format.h>

#include "document/commands.h"
#include "document/help_texts.h"
#include "document/upload.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "protojson/message_arena.h"

namespace kelvane::document {
namespace {

// The flags write into this object and `run` reads it. Its shared pointer is captured by the
// callback, so it lives on after `NewProcessCommand` returns.
struct ProcessSettings {
  InputOutputFlags io;
  ProcessingFlags processing;
};

// The answer is decoded as a Document_Process_Response and written in the JSON output form.
DocumentCall ProcessCall(app::App& app, const ProcessSettings& s, const Context& ctx) {
  // The callback keeps references to `app` and `ctx`, so the returned call must not outlive either
  // of them. The form fields, by contrast, are computed at once from the settings as they stand
  // now.
  return DocumentCall{
      .endpoint = "/v1/document.process",
      .fields = s.processing.Fields(s.io),
      .write_answer = [&app, &ctx](net::Response& response, std::string_view, const OpenOutput& open_output) -> Result<> {
        // The dataset's many small messages live on an arena: allocated in large blocks, freed
        // at once. Its long lists stay in the body's text until they are written.
        google::protobuf::Arena arena(protojson::LargeMessageArenaOptions());
        // The arena owns the message, so it is never deleted by hand and the reference is valid
        // only until the arena is destroyed at the end of this callback.
        auto& result = *google::protobuf::Arena::CreateMessage<api::v1::Document_Process_Response>(&arena);
        // Decoding puts the list elements it leaves as text in here, and `WriteMessage` needs them
        // together with `result` to write the complete dataset.
        protojson::DeferredElements held;
        // The answer is decoded before the output is opened, so an unreadable answer returns its
        // error without `open_output` being called. Export, which streams the body, opens its
        // output first.
        if (auto d = app.DecodeResponseMessage(ctx, response, result, held); !d)
          return Fail(d.error().Wrap("decode response"));
        auto out = open_output();
        if (!out) return std::unexpected(out.error());
        if (auto w = app.WriteMessage(**out, result, held); !w) return Fail(w.error().Wrap("response"));
        return {};
      }};
}

}  // namespace

std::unique_ptr<command::Command> NewProcessCommand(app::App& app) {
  auto cmd = std::make_unique<command::Command>();
  auto settings = std::make_shared<ProcessSettings>();
  cmd->use = "process";
  cmd->short_desc = "Validate structured data and return the resulting dataset.";
  cmd->long_desc = fmt::format(
      "Validate structured data and return the resulting dataset.\n"
      "\n"
      "The source document is decoded, data is validated against known ontologies,\n"
      "and then processed according to the configured services. The resulting dataset,\n"
      "including any messages emitted from these steps, are returned and output using\n"
      "JSON syntax.\n"
      "\n"
      "For documentation on the JSON output schema, refer to the documentation at\n"
      "[{}/api/v1/document.process]\n"
      "\n"
      "If you only need access to validation messages, refer to the [validate] command.",
      kDocsURL);
  cmd->example = fmt::format(
      "  # Process structured data of a local HTML file.\n"
      "  kelvane process -i index.html\n"
      "\n"
      "  # Retrieve a web resource (local GET) and process its structured data.\n"
      "  kelvane process -i https://{}/index.html\n"
      "\n"
      "  # Pipe a JSON-LD document for processing.\n"
      "  cat document.jsonld | kelvane process",
      kExampleHost);
  cmd->exact_args = 0;
  auto& flags = cmd->Flags();
  settings->io.Register(flags);
  settings->processing.Register(flags);
  // `app` is held by reference and has to outlive the command.
  cmd->run = [&app, settings](command::Command&, const Context& ctx, const std::vector<std::string>&) {
    // The call is built inside `run`, not at registration, because only then have the flags been
    // parsed into `settings`. The same `ctx` serves both the request and the decoding of its
    // answer.
    return RunDocumentCall(app, ctx, settings->io, ProcessCall(app, *settings, ctx));
  };
  return cmd;
}

}  // namespace kelvane::document
