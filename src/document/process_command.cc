// `kelvane process`: upload a document and print the processed dataset as JSON.
#include <fmt/format.h>

#include "document/commands.h"
#include "document/help_texts.h"
#include "document/upload.h"
#include "kelvane/api/v1/document_process.pb.h"

namespace kelvane::document {
namespace {

// Both flag groups sit in one object so that flag registration and the run closure work on the
// same values.
struct ProcessSettings {
  InputOutputFlags io;
  ProcessingFlags processing;
};

// Stops at the first error. The output target is opened only after the reply has been received and
// decoded, so a failed read, upload or decode returns before the output is touched.
Result<> RunProcess(app::App& app, const ProcessSettings& s, const Context& ctx) {
  auto input = ReadInput(app, ctx, s.io);
  if (!input) return std::unexpected(input.error());

  // The processing fields depend on the input and output flags too, hence the argument.
  FormFields fields = s.processing.Fields(s.io);

  auto response = Upload(app, ctx, s.io, *input, "/v1/document.process", fields);
  if (!response) return std::unexpected(response.error());

  api::v1::Document_Process_Response result;
  if (auto d = app.DecodeResponseMessage(ctx, **response, result); !d) return Fail(d.error().Wrap("decode response"));

  auto target = OutputTarget::Open(app, s.io.out);
  if (!target) return std::unexpected(target.error());
  if (auto w = app.WriteMessage((*target)->Stream(), result); !w) return Fail(w.error().Wrap("response"));
  return {};
}

}  // namespace

std::unique_ptr<command::Command> NewProcessCommand(app::App& app) {
  auto cmd = std::make_unique<command::Command>();
  // Shared because the run closure outlives this function: its copy of the pointer keeps the
  // settings alive for as long as the command can run.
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
  // The document is named by a flag (-i), so positional arguments are refused.
  cmd->exact_args = 0;
  auto& flags = cmd->Flags();
  settings->io.Register(flags);
  settings->processing.Register(flags);
  // The settings are read when the command runs, not here, so they hold what has been stored in
  // them by then. `app` is captured by reference and must outlive the command.
  cmd->run = [&app, settings](command::Command&, const Context& ctx, const std::vector<std::string>&) {
    return RunProcess(app, *settings, ctx);
  };
  return cmd;
}

}  // namespace kelvane::document
