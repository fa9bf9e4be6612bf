/*
 * Carries out the document requests: process, export and validate. `ReadSource` picks the document
 * and its options, `Prepare` extracts the statements and canonicalizes them if asked, and
 * `FindingsOf` joins the reading's diagnostics with those of the checks. Errors that decide the
 * status are returned before an answer exists; `Process` returns a finished message, while the
 * other routes return a `StreamedAnswer` whose `write` callback runs later and owns its state
 * through a shared pointer. Whatever needs the upload's bytes must therefore happen before the
 * source is cleared, except in `StreamedExport`, which keeps their owner.
 */
#include "server/document_service.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/strings.h"
#include "extract/document.h"
#include "htmldata/microdata_registry.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/cancellation.h"
#include "rdf/canonicalize.h"
#include "rdf/jsonld_writer.h"
#include "rdf/nquads.h"
#include "rdf/sha256.h"
#include "rdf/turtle_writer.h"
#include "server/dataset_json.h"
#include "server/messages.h"
#include "vocab/validate.h"

namespace kelvane::server {
namespace {

namespace v1 = api::v1;
using rdf::Diagnostic;

// A boolean form field: "true", "1", "false", "0" or empty; `fallback` when it was not sent.
std::expected<bool, ServiceError> ParseFormBool(const std::optional<std::string>& value, std::string_view name,
                                                bool fallback) {
  // A field that was not sent differs from one sent empty: without captureOffsets the fallback
  // true holds, while an empty captureOffsets means false.
  if (!value) return fallback;
  if (*value == "true" || *value == "1") return true;
  if (*value == "false" || *value == "0" || value->empty()) return false;
  return std::unexpected(ServiceError::BadRequest(std::string(name) + ": not a boolean: \"" + *value + "\""));
}

// `bytes` is borrowed, from the form or from a catalogue snippet, and must not outlive its owner;
// the two names are copies.
struct Source {
  std::string_view bytes;
  std::string file_name, content_type;
};

// The JSON-LD API's options of a form.
std::expected<jsonld::JsonLdOptions, ServiceError> JsonLdOptionsOf(const DocumentForm& form) {
  jsonld::JsonLdOptions out;
  // No mode and "json-ld-1.1" both keep the defaults. An empty mode is refused as unknown, unlike
  // an empty rdfDirection, which counts as not sent.
  if (const auto& mode = form.processing_mode; mode && *mode != "json-ld-1.1") {
    if (*mode != "json-ld-1.0")
      return std::unexpected(ServiceError::BadRequest("processingMode: \"" + *mode +
                                                      "\" is neither \"json-ld-1.0\" nor \"json-ld-1.1\""));
    out.json_ld_10 = true;
  }
  if (const auto& d = form.rdf_direction; d && !d->empty()) {
    if (*d == "i18n-datatype") out.rdf_direction = jsonld::RdfDirection::kI18nDatatype;
    else if (*d == "compound-literal") out.rdf_direction = jsonld::RdfDirection::kCompoundLiteral;
    else
      return std::unexpected(ServiceError::BadRequest("rdfDirection: \"" + *d +
                                                      "\" is neither \"i18n-datatype\" nor \"compound-literal\""));
  }
  auto generalized = ParseFormBool(form.produce_generalized_rdf, "produceGeneralizedRdf", false);
  if (!generalized) return std::unexpected(generalized.error());
  out.generalized_rdf = *generalized;
  out.expand_context = form.expand_context.value_or("");
  // Set only when the field was sent: false chooses the first script explicitly, whereas a missing
  // field leaves the choice to the default of `JsonLdOptions`.
  if (form.extract_all_scripts) {
    auto all = ParseFormBool(form.extract_all_scripts, "extractAllScripts", false);
    if (!all) return std::unexpected(all.error());
    out.scripts = *all ? jsonld::JsonLdOptions::Scripts::kAll : jsonld::JsonLdOptions::Scripts::kFirst;
  }
  return out;
}

// The document of a request, its options, and what reading it gave.
struct PreparedDocument {
  Source source;
  bool capture_offsets = true;
  bool canonicalize = false;
  jsonld::JsonLdOptions jsonld;
  extract::Extraction extraction;
  rdf::Dataset canonical;  // filled when canonicalize is set
  // The statements to show in the answer, valid once `Prepare` has succeeded. The checks and the
  // messages use `extraction.dataset` instead, even when the answer shows the canonical one,
  // because the findings were made on it.
  const rdf::Dataset& dataset() const { return canonicalize ? canonical : extraction.dataset; }
};

// The source and the options of a form, before anything is read.
std::expected<void, ServiceError> ReadSource(const DocumentForm& form, const Catalogue& catalogue,
                                             const jsonld::ContextLoader& contexts, PreparedDocument& doc) {
  // An uploaded file wins over sourceRef when both are sent, even if the file is empty.
  if (form.has_source_file) {
    doc.source = {form.source_file, form.file_name, form.file_content_type};
  } else if (!form.source_ref.empty()) {
    const Snippet* s = catalogue.FindByName(form.source_ref);
    if (!s)
      return std::unexpected(ServiceError::NotFound(
          "sourceRef: no example snippet named \"" + form.source_ref +
          "\" (names look like /examples.v1/collections/C/examples/E/snippets/S)"));
    doc.source = {s->body, s->file_name, s->content_type};
  } else {
    return std::unexpected(ServiceError::BadRequest("sourceFile: the document is missing (send it as the multipart file part \"sourceFile\")"));
  }
  auto offsets = ParseFormBool(form.capture_offsets, "captureOffsets", true);
  if (!offsets) return std::unexpected(offsets.error());
  auto canonicalize = ParseFormBool(form.canonicalize, "canonicalize", false);
  if (!canonicalize) return std::unexpected(canonicalize.error());
  doc.capture_offsets = *offsets;
  doc.canonicalize = *canonicalize;
  auto jsonld = JsonLdOptionsOf(form);
  if (!jsonld) return std::unexpected(jsonld.error());
  doc.jsonld = std::move(*jsonld);
  // Only a pointer is kept. `StreamedExport` copies these options into its callback, so the
  // context loader must outlive the writing of the answer as well as this call.
  doc.jsonld.loader = &contexts;
  return {};
}

// The answer to a request whose work was stopped (its client has gone or its time ran out).
ServiceError Cancelled() { return ServiceError{503, google::rpc::CANCELLED, "the request was cancelled"}; }

// Declared as "application/octet-stream", "a.ttl" is judged by its name and bytes alone; any other
// declared type is passed on as a further hint.
extract::Format FormatOf(const Source& source) {
  // An upload's own content type is usually the generic one; the file name and the bytes say more.
  std::string_view declared = source.content_type;
  if (declared == "application/octet-stream") declared = {};
  return extract::DetectFormat(source.bytes, source.file_name, declared);
}

std::expected<void, ServiceError> Prepare(const DocumentForm& form, const Catalogue& catalogue,
                                          const jsonld::ContextLoader& contexts, PreparedDocument& doc) {
  // Comes first so that a bad option or a missing document is reported before any costly reading.
  if (auto r = ReadSource(form, catalogue, contexts, doc); !r) return r;
  extract::ExtractOptions options;
  options.base_url = form.base_url.value_or("");
  options.capture_offsets = doc.capture_offsets;
  options.jsonld = doc.jsonld;
  // Declared outside the `if` because `options` holds a pointer to it, which must stay valid until
  // `Extract` returns.
  std::optional<htmldata::MicrodataRegistry> registry;
  if (form.microdata_registry) {
    auto r = htmldata::MicrodataRegistry::Parse(*form.microdata_registry);
    if (!r) return std::unexpected(ServiceError::BadRequest("microdataRegistry: " + r.error().message()));
    options.microdata_registry = &registry.emplace(std::move(*r));
  }
  // Returns no status: syntax and other reading errors land in `doc.extraction.diagnostics`, and a
  // stop has to be asked for separately, since it may have left the extraction incomplete.
  extract::Extract(doc.source.bytes, FormatOf(doc.source), options, doc.extraction);
  // A request that was cancelled meanwhile (its answer is not sent) ends here.
  if (rdf::StopRequested()) return std::unexpected(Cancelled());
  // Writes to a second dataset and leaves the extracted one as it was. A failure here is answered
  // 422 rather than 400.
  if (doc.canonicalize) {
    if (auto r = rdf::Canonicalize(doc.extraction.dataset, doc.canonical); !r)
      return std::unexpected(
          ServiceError{422, google::rpc::INVALID_ARGUMENT, "canonicalize: " + r.error().message()});
  }
  return {};
}

// A document whose reading failed (a FATAL message) has no answer but the error: the
// statements read before it are not the document's.
std::optional<ServiceError> ReadFailure(const PreparedDocument& doc) {
  // Must run before `FindingsOf`, which empties this list. Only the first fatal message is
  // reported. `Validate` does not call this, so there a fatal message becomes part of the report
  // instead of an error.
  const auto& all = doc.extraction.diagnostics;
  auto fatal =
      std::find_if(all.begin(), all.end(), [](const Diagnostic& d) { return d.severity == rdf::Severity::kFatal; });
  if (fatal == all.end()) return std::nullopt;
  // The line index is built here only when there is a place to name, as the callers make their own
  // after this check.
  std::string where = fatal->range.valid ? " at " + rdf::LineIndex(doc.source.bytes).Format(fatal->range) : "";
  // The JSON-LD error code, where the message has one ("invalid script element").
  auto code = fatal->metadata.find("code");
  std::string prefix = code != fatal->metadata.end() ? code->second + ": " : "";
  return ServiceError::BadRequest("document: " + prefix + fatal->description + where);
}

ServiceError NoNamedGraphs(std::string_view format) {
  return ServiceError::BadRequest("format: " + std::string(format) +
                                  " cannot hold the named graphs of this document; export it as N-Quads (nquads) or "
                                  "JSON-LD (jsonld)");
}

bool HasNamedGraphs(const rdf::Dataset& dataset) {
  for (size_t i = 0; i < dataset.size(); ++i)
    if (dataset.ids(i).g != rdf::kDefaultGraphId) return true;
  return false;
}

// The message form of what `WriteDatasetJson` writes as text; a change to the layout or the graph
// order belongs in both.
void FillDataset(const rdf::Dataset& dataset, const rdf::LineIndex& lines, v1::Document_Process_Response::Dataset& out) {
  // Graphs in order of first appearance, the default graph first.
  std::unordered_map<rdf::TermId, v1::Document_Process_Response::Dataset::Graph*> graphs;
  // Gives the message of graph `g`, adding it at first sight. The stored pointers stay good while
  // more graphs are added, because a repeated message field keeps its elements in place when it
  // grows. The default graph gets no `g`, which is how a reader tells it apart.
  auto graph_for = [&](rdf::TermId g) {
    auto [it, added] = graphs.try_emplace(g, nullptr);
    if (added) {
      it->second = out.add_graphs();
      if (g != rdf::kDefaultGraphId) SetResource(dataset.term(g), *it->second->mutable_g());
    }
    return it->second;
  };
  // Asks for the default graph before the others so that it comes first, but only if it has a
  // statement: an empty one is not listed.
  for (size_t i = 0; i < dataset.size(); ++i)
    if (dataset.ids(i).g == rdf::kDefaultGraphId) {
      graph_for(rdf::kDefaultGraphId);
      break;
    }
  for (size_t i = 0; i < dataset.size(); ++i) {
    const rdf::QuadIds ids = dataset.ids(i);
    auto* statement = graph_for(ids.g)->add_statements();
    SetResource(dataset.term(ids.s), *statement->mutable_s());
    statement->mutable_p()->set_iri(std::string(dataset.term(ids.p).value));
    SetObject(dataset.term(ids.o), *statement->mutable_o());
    for (const rdf::StatementOffsets& where : dataset.offsets(i)) SetOffsets(where, lines, *statement->add_source_offsets());
  }
}

// The findings of a document: the diagnostics of reading it (moved out of its extraction),
// then the checks'; `read` is set to how many are the reading's.
rdf::FindingList FindingsOf(PreparedDocument& doc, const DocumentForm& form, size_t& read) {
  // The order matters: the diagnostics go in first and are counted before the checks append
  // theirs, so findings with an index below `read` come from the reading and the rest from the
  // checks.
  rdf::FindingList findings;
  for (Diagnostic& d : doc.extraction.diagnostics) findings.Add(std::move(d));
  doc.extraction.diagnostics = {};
  read = findings.size();
  vocab::Check(doc.extraction.dataset, form.services, findings);
  return findings;
}

// The answer's description of the upload.
void SetSource(const PreparedDocument& doc, v1::Document_Process_Response& response) {
  // Digest and length come from the document's bytes, so this must run before the source is
  // cleared. The content type is that of the format found, not the one the client declared.
  auto* source = response.mutable_source();
  source->set_content_digest("sha256:" + rdf::Sha256Hex(doc.source.bytes));
  source->set_content_length(static_cast<uint32_t>(doc.source.bytes.size()));
  source->set_content_type(std::string(extract::MediaType(doc.extraction.format)));
}

}  // namespace

// Looks at the uploaded file's fields alone and ignores sourceRef. Sharing `FormatOf` with
// `Prepare` keeps both at the same verdict for the same upload.
extract::Format UploadFormat(const DocumentForm& form) {
  return FormatOf({form.source_file, form.file_name, form.file_content_type});
}

std::expected<v1::Document_Process_Response, ServiceError> DocumentService::Process(const DocumentForm& form) const {
  PreparedDocument doc;
  if (auto r = Prepare(form, catalogue_, contexts_, doc); !r) return std::unexpected(r.error());
  if (auto failed = ReadFailure(doc)) return std::unexpected(*failed);
  rdf::LineIndex lines(doc.source.bytes);
  v1::Document_Process_Response response;
  SetSource(doc, response);
  size_t read = 0;
  // `read` is filled in by this call and used in the next statement, so the two cannot be swapped
  // or merged into one expression.
  const rdf::FindingList findings = FindingsOf(doc, form, read);
  AddServices(ProcessServices(findings, read), {findings, doc.extraction.dataset, lines, doc.capture_offsets},
              response);
  FillDataset(doc.dataset(), lines, *response.mutable_dataset());
  return response;
}

std::expected<StreamedAnswer, ServiceError> DocumentService::ProcessJson(const DocumentForm& form) const {
  // All that the callback needs after this method has returned. It is on the heap from the start,
  // so references into it, such as those in `MessageSource`, keep their targets.
  struct Processed {
    PreparedDocument doc;
    std::optional<rdf::LineIndex> lines;
    rdf::FindingList findings;
    std::vector<ServiceFindings> services;
    std::string head;  // the answer's JSON before its services
  };
  auto p = std::make_shared<Processed>();
  if (auto r = Prepare(form, catalogue_, contexts_, p->doc); !r) return std::unexpected(r.error());
  if (auto failed = ReadFailure(p->doc)) return std::unexpected(*failed);
  p->lines.emplace(p->doc.source.bytes);
  v1::Document_Process_Response source;
  SetSource(p->doc, source);
  // Only the source is set in this message, so the text is {"source":{...}}. Its last brace is
  // taken off and the other fields are appended by hand, giving {"source":{...},"services": as the
  // head. Had the printer given just "{}", a lone "{" would remain and no comma be added.
  if (!google::protobuf::util::MessageToJsonString(source, &p->head).ok() || !p->head.ends_with('}'))
    return std::unexpected(ServiceError{500, google::rpc::INTERNAL, "the answer could not be encoded as JSON"});
  p->head.pop_back();
  p->head += p->head.size() > 1 ? ",\"services\":" : "\"services\":";
  size_t read = 0;
  p->findings = FindingsOf(p->doc, form, read);
  p->services = ProcessServices(p->findings, read);
  // The answer is written after the upload is gone: it needs only what was read from it.
  p->doc.source = {};
  StreamedAnswer answer;
  answer.content_type = "application/json";
  // The parts go out in the order of the JSON text, and the `&&` chain stops at the first one
  // refused. Capturing `p` by value keeps the state alive as long as any copy of the callback.
  answer.write = [p](const rdf::ByteWriter& write) {
    const MessageSource messages{p->findings, p->doc.extraction.dataset, *p->lines, p->doc.capture_offsets};
    return write(p->head) && WriteServicesJson(p->services, messages, write) && write(",\"dataset\":") &&
           WriteDatasetJson(p->doc.dataset(), *p->lines, write) && write("}");
  };
  return answer;
}

std::expected<StreamedAnswer, ServiceError> DocumentService::Export(const DocumentForm& form) const {
  // Names are matched in lower case, so "Turtle" works, and an empty one means jsonld. The error
  // below quotes the client's own spelling.
  std::string format = AsciiLower(form.format.empty() ? "jsonld" : form.format);
  static const std::vector<std::pair<std::string, std::string>> kFormats = {
      {"jsonld", "application/ld+json"},   {"ntriples", "application/n-triples"}, {"nquads", "application/n-quads"},
      {"turtle", "text/turtle"}};
  auto it = std::find_if(kFormats.begin(), kFormats.end(), [&](const auto& f) { return f.first == format; });
  if (it == kFormats.end())
    return std::unexpected(ServiceError::BadRequest("format: unknown export format \"" + form.format +
                                                    "\" (known: jsonld, ntriples, nquads, turtle)"));
  // An export shows no places, so their capture is turned off in a copy of the form, whatever the
  // client asked for.
  DocumentForm quiet = form;
  quiet.capture_offsets = "false";
  auto doc = std::make_shared<PreparedDocument>();
  // Run ahead of `Prepare`, which calls it again, because the choice of route needs the bytes, the
  // format and the canonicalize flag before anything is parsed.
  if (auto r = ReadSource(quiet, catalogue_, contexts_, *doc); !r) return std::unexpected(r.error());
  // Only JSON-LD input going to a line-based format can be streamed. Canonicalizing needs the
  // whole dataset at once, so it takes the ordinary route.
  if ((format == "ntriples" || format == "nquads") && !doc->canonicalize &&
      FormatOf(doc->source) == extract::Format::kJsonLd)
    return StreamedExport(form, doc->source.bytes, doc->jsonld, format == "nquads", it->second);
  if (auto r = Prepare(quiet, catalogue_, contexts_, *doc); !r) return std::unexpected(r.error());
  if (auto failed = ReadFailure(*doc)) return std::unexpected(*failed);
  // Must be settled here, while an error can still be returned: once the callback runs, the answer
  // is under way.
  if ((format == "ntriples" || format == "turtle") && HasNamedGraphs(doc->dataset()))
    return std::unexpected(NoNamedGraphs(format == "turtle" ? "Turtle" : "N-Triples"));
  // The answer is written after the upload is gone: only the dataset is kept.
  doc->source = {};
  StreamedAnswer answer;
  answer.content_type = it->second;
  // N-Triples and N-Quads are handed to the writer by `WriteNQuads`; JSON-LD and Turtle are first
  // built as one text. An empty text counts as success without a call to `write`.
  answer.write = [doc, format](const rdf::ByteWriter& write) {
    const rdf::Dataset& dataset = doc->dataset();
    if (format == "ntriples" || format == "nquads") return rdf::WriteNQuads(dataset, format == "nquads", write);
    std::string text = format == "jsonld" ? rdf::WriteJsonLd(dataset) : rdf::WriteTurtle(dataset);
    return text.empty() || write(text);
  };
  return answer;
}

std::expected<StreamedAnswer, ServiceError> DocumentService::StreamedExport(const DocumentForm& form,
                                                                            std::string_view bytes,
                                                                            const jsonld::JsonLdOptions& options,
                                                                            bool nquads,
                                                                            const std::string& content_type) {
  // Statements are written while the document is converted, once each, so that neither a
  // dataset nor the answer is ever whole in memory: the document and its parse are all
  // that is held. Only a syntax error stops the conversion, and it is known before the answer starts.
  struct Parsed {
    // `source_owner` comes from the form; the bytes must stay alive here because `doc` is still
    // read while the answer is being written.
    std::shared_ptr<const void> owner;  // keeps `bytes`, which the parse points into
    jsonld::JsonDocument doc;
    std::string base;
    jsonld::JsonLdOptions options;
  };
  // A parse that was stopped also comes back as an error, so that case is sorted out first;
  // otherwise a cancelled request would be told that its document has a syntax error.
  auto doc = jsonld::JsonDocument::Parse(bytes);
  if (!doc && doc.error().stopped) return std::unexpected(Cancelled());
  if (!doc) {
    Diagnostic d = extract::JsonSyntaxDiagnostic(doc.error(), 0);
    return std::unexpected(ServiceError::BadRequest("document: " + d.description + " at " +
                                                    rdf::LineIndex(bytes).Format(d.range)));
  }
  auto parsed =
      std::make_shared<Parsed>(Parsed{form.source_owner, std::move(*doc), form.base_url.value_or(""), options});
  // Where the document may give named graphs, it is converted once beforehand to look.
  const bool named = !nquads && jsonld::MayHaveNamedGraphs(parsed->doc, parsed->options) &&
                     jsonld::HasNamedGraphs(parsed->doc, parsed->base, parsed->options);
  // Comes before `named` is used, since a look cut short by a stop proves nothing about the
  // graphs.
  if (rdf::StopRequested()) return std::unexpected(Cancelled());
  if (named) return std::unexpected(NoNamedGraphs("N-Triples"));
  StreamedAnswer answer;
  answer.content_type = content_type;
  // The conversion happens inside this call, so cost and time fall in the writing of the answer.
  // Each call converts the document anew from the kept parse.
  answer.write = [parsed, nquads](const rdf::ByteWriter& write) {
    return jsonld::StreamNQuads(parsed->doc, parsed->base, nquads, write, parsed->options);
  };
  return answer;
}

// Collects a streamed answer into one string. The receiver here accepts every piece, so nullopt
// means that the writer itself gave up, and the partial text is dropped.
std::optional<std::string> StreamedAnswer::Text() const {
  std::string out;
  if (!write([&](std::string_view bytes) {
        out.append(bytes);
        return true;
      }))
    return std::nullopt;
  return out;
}

std::expected<StreamedAnswer, ServiceError> DocumentService::Validate(const DocumentForm& form, bool protobuf) const {
  struct Validated {
    PreparedDocument doc;
    std::optional<rdf::LineIndex> lines;
    rdf::FindingList findings;
    FindingOrder order;
  };
  auto v = std::make_shared<Validated>();
  // No `ReadFailure` follows, unlike in the other methods: an unreadable document is a valid
  // subject for validation, and its fatal message is one of the findings.
  if (auto r = Prepare(form, catalogue_, contexts_, v->doc); !r) return std::unexpected(r.error());
  v->lines.emplace(v->doc.source.bytes);
  size_t read = 0;
  v->findings = FindingsOf(v->doc, form, read);
  // Worked out before the answer is made, because `small` below needs its size and the callback
  // writes the findings in this order.
  v->order = ValidateOrder(v->findings);
  // The answer is written after the upload is gone: it needs only what was read from it.
  v->doc.source = {};
  StreamedAnswer answer;
  answer.content_type = protobuf ? "application/protobuf" : "application/json";
  // True when all the findings fit in one batch, counting exactly `kMessageBatch` of them as
  // small.
  answer.small = v->order.size() <= kMessageBatch;
  answer.write = [v, protobuf](const rdf::ByteWriter& write) {
    const MessageSource messages{v->findings, v->doc.extraction.dataset, *v->lines, v->doc.capture_offsets};
    return protobuf ? WriteValidateProtobuf(v->order, messages, write) : WriteValidateJson(v->order, messages, write);
  };
  return answer;
}

}  // namespace kelvane::server
