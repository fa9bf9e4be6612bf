// `kelvane validate`: upload a document and report the validation messages as text or
// JSON, optionally filtered by a CEL expression and turned into an exit status.
#include <fmt/format.h>

#include "app/exit_status.h"
#include "core/memory.h"
#include "document/commands.h"
#include "document/help_texts.h"
#include "document/message_filter.h"
#include "document/upload.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/json_decode.h"
#include "protojson/message_arena.h"
#include "report/text_report.h"

namespace kelvane::document {
namespace {

using api::v1::Document_Validate_Response;

struct ValidateSettings {
  InputOutputFlags io;
  ProcessingFlags processing;
  std::string out_type;
  std::vector<std::string> services;
  std::string filter;
  bool exit_status = false;
  bool text_excerpts = false;
};

// The answer is read as a Document_Validate_Response, its messages filtered, and written as
// the text report or as JSON once all of it was read; then turned into the exit status on
// request.
Result<> WriteValidateAnswer(app::App& app, const ValidateSettings& s, const MessageFilter* filter,
                             net::Response& response, std::string_view input, const OpenOutput& open_output) {
  // The answer is always read as JSON, whatever its content type says.
  auto body = ReadAllPadded(response.Body(), protojson::kDecodeTailRoom);
  response.Close();
  if (!body) return Fail(body.error().Wrap("response"));

  MessageSieve sieve(filter);
  if (s.out_type == "json") {
    // Decoded whole once, its many small messages on an arena (allocated in large blocks,
    // freed at once), and written from there.
    google::protobuf::Arena arena(protojson::LargeMessageArenaOptions());
    auto& result = *google::protobuf::Arena::CreateMessage<Document_Validate_Response>(&arena);
    if (auto d = protojson::DecodeJsonBuffer(*body, result); !d) return Fail(d.error().Wrap("response"));
    std::string().swap(*body);
    SieveMessages(sieve, result);
    if (sieve.error()) return std::unexpected(*sieve.error());
    auto out = open_output();
    if (!out) return std::unexpected(out.error());
    if (auto w = app.WriteMessage(**out, result); !w) return Fail(w.error().Wrap("output"));
  } else {
    // The messages are decoded one at a time, each into the same scratch message, and their
    // report written as they come. The report is held until the answer is known to be whole:
    // a bad answer writes nothing. It is mostly shorter than the answer; room for that much
    // costs nothing until written.
    const auto colors =  // coloured only on a terminal: a file or a pipe gets the plain report
        s.io.out.empty() && app.StdoutTakesColor() ? report::ReportColors::kTerminal : report::ReportColors::kPlain;
    const std::string source_name = s.io.SourceName();
    report::TextReportWriter writer(source_name, s.text_excerpts, input, colors);
    std::string report;
    report.reserve(body->size());
    PreferHugePages(report.data(), report.capacity());
    const protojson::ElementVisitor visitor{
        Document_Validate_Response::descriptor()->FindFieldByName("data"), [&](const google::protobuf::Message& m) {
          const auto& message = static_cast<const api::v1::Document_Validate_Response_Message&>(m);
          if (sieve.Keep(message)) writer.Append(report, message);
          return false;  // written: no need to keep it
        }};
    Document_Validate_Response result;
    if (auto d = protojson::DecodeJsonBuffer(*body, result, visitor); !d) return Fail(d.error().Wrap("response"));
    std::string().swap(*body);
    if (sieve.error()) return std::unexpected(*sieve.error());
    auto out = open_output();
    if (!out) return std::unexpected(out.error());
    if (!report.empty()) {
      if (auto w = (**out).Write(report); !w) return Fail(w.error().Wrap("output"));
    }
  }

  if (s.exit_status && sieve.error_or_fatal()) return std::unexpected(Error::CleanExit(app::kExitFailure));
  return {};
}

Result<> RunValidate(app::App& app, const ValidateSettings& s, const Context& ctx) {
  // A bad expression fails before anything is read or sent.
  std::optional<MessageFilter> filter;
  if (!s.filter.empty()) {
    auto compiled = MessageFilter::Compile(s.filter);
    if (!compiled) return std::unexpected(compiled.error());
    filter.emplace(std::move(*compiled));
  }

  FormFields fields = s.processing.Fields(s.io);
  for (const std::string& service : s.services) fields.emplace_back("services", service);
  const MessageFilter* filter_ptr = filter ? &*filter : nullptr;
  return RunDocumentCall(
      app, ctx, s.io,
      DocumentCall{.endpoint = "/v1/document.validate",
                   .fields = std::move(fields),
                   .write_answer = [&app, &s, filter_ptr](net::Response& response, std::string_view input,
                                                          const OpenOutput& open_output) {
                     return WriteValidateAnswer(app, s, filter_ptr, response, input, open_output);
                   }});
}

// The severity numbers and names, as the filter compares them ("  4  ERROR" a line).
std::string SeverityTable() {
  const google::protobuf::EnumDescriptor* e = api::v1::Shared_MessageInfo_SeverityEnum_Value_descriptor();
  std::string out;
  for (int i = 0; i < e->value_count(); ++i)
    out += fmt::format("  {}  {}\n", e->value(i)->number(), e->value(i)->name());
  return out;
}

}  // namespace

command::ManSection FilterManSection() {
  return {"FILTER",
          {{"",
            "--filter takes an expression of the Common Expression Language (CEL). It is compiled\n"
            "before any input is read, so a mistake in it fails at once, then evaluated once for\n"
            "each message of an answer: the message is kept only when the result is the boolean\n"
            "true; any other result drops it, and an evaluation error is a failure (of the command\n"
            "for validate, of that document for check). The expression sees two variables:"},
           {"info",
            "The message's kelvane.api.v1.Shared.MessageInfo, empty when the message has none:\n"
            "kind (string), severity (below), description (string), metadata (a map from string\n"
            "to string) and links (a list, each with description and url)."},
           {"scope",
            "The message's MessageScope, empty when it has none: at most one of service (name,\n"
            "source_offsets), graph_resource (g, s) and graph_statement (g, s, p, o,\n"
            "source_offsets). The terms g and s hold iri or bnode, p holds iri, and o holds iri,\n"
            "bnode or literal (datatype, lexical_form, language_tag.language)."},
           {"", "info.severity is a value of an enumeration and compares as its number:\n\n" + SeverityTable() +
                    "\nIt is not a string: info.severity == \"ERROR\" is a type error. The names are the\n"
                    "constants kelvane.api.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR and so on."},
           {"", "Examples:"},
           {"info.severity >= 4", "ERROR and FATAL messages only."},
           {"info.kind.startsWith(\"seo/\")", "Messages whose kind starts with seo/."},
           {"has(scope.graph_statement) && info.severity == 3", "Warnings about one statement."},
           {"info.links.exists(l, l.url.contains(\"schema.org\"))", "Messages that link to schema.org."}}};
}

namespace {

// The sections of kelvane-validate(1) that the help does not hold.
std::vector<command::ManSection> ValidateManSections() {
  return {
      FilterManSection(),
      {"EXIT STATUS",
       {{"0",
         "The messages were written; without --exit-status, whatever their severities (a FATAL\n"
         "message included)."},
        {"1",
         "Any failure, with its text on standard error; with --exit-status, also a message left\n"
         "after --filter with the severity ERROR or FATAL (a message without info never counts):\n"
         "the output is complete and nothing is added to standard error."}}},
  };
}

}  // namespace

std::unique_ptr<command::Command> NewValidateCommand(app::App& app) {
  auto cmd = std::make_unique<command::Command>();
  auto settings = std::make_shared<ValidateSettings>();
  cmd->use = "validate";
  cmd->short_desc = "Validate structured data and return any messages.";
  cmd->long_desc = fmt::format(
      "Validate structured data and return any messages.\n"
      "\n"
      "The source document is decoded, data is validated against known ontologies,\n"
      "and then processed according to the configured services. Any messages emitted\n"
      "from these steps are collected and returned in the response which relevant\n"
      "scope-specific metadata. By default, a human-readable textual summary is printed\n"
      "where each message starts with a @@@-prefixed line.\n"
      "\n"
      "When using the [--filter] flag, a Common Expression Language (CEL) expression\n"
      "evaluates each message and filters to only those which evaluate to true.\n"
      "\n"
      "For documentation on API types, including the JSON output schema, refer to the\n"
      "documentation at [{}/api/v1/document.validate].\n"
      "\n"
      "For access to the captured dataset (in addition to validation messages), refer\n"
      "to the [process] command.",
      kDocsURL);
  cmd->example = fmt::format(
      "  # Validate structured data of a local HTML file.\n"
      "  kelvane validate -i index.html\n"
      "\n"
      "  # Retrieve a web resource (local GET) and validate its structured data.\n"
      "  kelvane validate -i https://{}/index.html\n"
      "\n"
      "  # Pipe a JSON-LD document and output machine-friendly JSON results.\n"
      "  cat document.jsonld | kelvane validate --out-type json\n"
      "\n"
      "  # Enable the google-seo-hints service for additional validation.\n"
      "  kelvane validate -i index.html --service google-seo-hints",
      kExampleHost);
  cmd->man_sections = ValidateManSections();
  cmd->exact_args = 0;
  auto& flags = cmd->Flags();
  settings->io.Register(flags);
  settings->processing.Register(flags);
  flags.String(&settings->out_type, "out-type", 0, "", "Output format (text, json; default text)")
      .CompletionValues({{"text", "Human-readable report (default)"}, {"json", "The response as JSON"}});
  flags.StringArray(&settings->services, "service", 0, "Additional services for processing data.")
      .CompletionValues({{"google-seo-hints", "Rich-result hints for Google Search"},
                         {"yandex-seo-hints", "Rich-result hints for Yandex Search"}});
  flags.String(&settings->filter, "filter", 0, "", "Filter output messages using a CEL expression.");
  flags.Bool(&settings->exit_status, "exit-status", 0, false,
             "Use a non-zero exit status for any ERROR or FATAL messages.");
  flags.Bool(&settings->text_excerpts, "text-excerpts", 0, false, "Show source excerpts for messages in text output.");
  cmd->run = [&app, settings](command::Command&, const Context& ctx, const std::vector<std::string>&) {
    return RunValidate(app, *settings, ctx);
  };
  return cmd;
}

}  // namespace kelvane::document
