// `kelvane export` (alias `convert`): upload a document and copy the service's
// re-serialisation of its data to the output, streaming.
#include <fmt/format.h>

#include "document/commands.h"
#include "document/help_texts.h"
#include "document/upload.h"

namespace kelvane::document {
namespace {

// Filled in by flag parsing and read when the command runs. The command's callbacks share
// ownership, so the flag targets outlive the function that registers them.
struct ExportSettings {
  InputOutputFlags io;
  std::string out_type;
  ProcessingFlags processing;
};

// The answer is the exported document itself: copied to the output, neither decoded nor inspected.
DocumentCall ExportCall(const ExportSettings& s) {
  // The form fields are computed here, when the call is built, so this must happen after parsing
  // and after `pre_run` has settled `out_type`.
  return DocumentCall{
      .endpoint = "/v1/document.export",
      .fields = s.processing.Fields(s.io, {{"format", s.out_type}}),
      .write_answer = [](net::Response& response, std::string_view, const OpenOutput& open_output) -> Result<> {
        // An error from opening the output is passed on as it is, and only copy errors gain the
        // "response" prefix. Since the body is streamed, a copy that fails midway may leave part
        // of the document in the output.
        auto out = open_output();
        if (!out) return std::unexpected(out.error());
        if (auto c = Copy(response.Body(), **out); !c) return Fail(c.error().Wrap("response"));
        return {};
      }};
}

}  // namespace

std::unique_ptr<command::Command> NewExportCommand(app::App& app) {
  auto cmd = std::make_unique<command::Command>();
  auto settings = std::make_shared<ExportSettings>();
  cmd->use = "export";
  cmd->aliases = {"convert"};
  cmd->short_desc = "Parse structured data and export in an alternative syntax.";
  cmd->long_desc =
      "Parse structured data and export in an alternative syntax.\n"
      "\n"
      "The source document is decoded, data is processed against known ontologies, and\n"
      "then exported using the requested encoding.";
  cmd->example = fmt::format(
      "  # Extract structured data of a local HTML file.\n"
      "  kelvane export -i index.html\n"
      "\n"
      "  # Retrieve a web resource (local GET) and extract the structured data.\n"
      "  kelvane export -i https://{}/index.html\n"
      "\n"
      "  # Pipe a JSON-LD document and convert to an N-Quads file.\n"
      "  cat document.jsonld | kelvane export -o output.nq --out-type nquads",
      kExampleHost);
  cmd->exact_args = 0;
  auto& flags = cmd->Flags();
  settings->io.Register(flags);
  // The registered default is empty, and `pre_run` replaces it with "jsonld". An explicitly empty
  // --out-type therefore also selects JSON-LD.
  flags.String(&settings->out_type, "out-type", 0, "", "Output encoding (jsonld, ntriples, turtle; default jsonld).")
      .CompletionValues({{"jsonld", "JSON-LD (default)"}, {"ntriples", "N-Triples"}, {"turtle", "Turtle"}});
  settings->processing.Register(flags, /*with_capture_offsets=*/false);
  cmd->pre_run = [settings](command::Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    if (settings->out_type.empty()) settings->out_type = "jsonld";
    return {};
  };
  // `app` is captured by reference and must outlive the command, while `settings` is held by
  // shared pointer.
  cmd->run = [&app, settings](command::Command&, const Context& ctx, const std::vector<std::string>&) {
    return RunDocumentCall(app, ctx, settings->io, ExportCall(*settings));
  };
  return cmd;
}

}  // namespace kelvane::document
