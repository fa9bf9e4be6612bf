/*
 * Turns the bytes of an upload into statements and diagnostics. DetectFormat settles the format
 * first, and Extract then branches on it: a page is parsed, its JSON-LD scripts go through
 * ReadJsonLd one by one and its markup through ReadMarkup, while the RDF text formats go to
 * ReadRdfText. All paths add to the one Extraction the caller passes in. Nothing is returned on
 * failure: a document that cannot be read leaves a fatal diagnostic, which Extraction::Fatal
 * finds.
 */
#include "extract/document.h"
#include "core/strings.h"

#include <algorithm>
#include <cctype>

#include "extract/html.h"
#include "extract/rdf_text_reader.h"
#include "html/parse.h"
#include "htmldata/page.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/iri.h"

namespace kelvane::extract {
namespace {


// An unlisted type such as "text/plain" gives kUnknown, which sends DetectFormat on to the file
// name.
Format FromMediaType(std::string_view type) {
  std::string t = AsciiLower(MediaTypeName(type));
  if (t == "text/html" || t == "application/xhtml+xml") return Format::kHtml;
  if (t == "application/ld+json" || t == "application/json") return Format::kJsonLd;
  if (t == "application/n-triples") return Format::kNTriples;
  if (t == "application/n-quads") return Format::kNQuads;
  if (t == "text/turtle") return Format::kTurtle;
  if (t == "application/trig") return Format::kTriG;
  return Format::kUnknown;
}

// Only the part after the last dot counts: "data.nq" gives kNQuads, but "data.nq.gz" gives
// kUnknown, as does a name that ends in a dot.
Format FromFileName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return Format::kUnknown;
  std::string ext = AsciiLower(name.substr(dot + 1));
  if (ext == "html" || ext == "htm" || ext == "xhtml") return Format::kHtml;
  if (ext == "jsonld" || ext == "json") return Format::kJsonLd;
  if (ext == "nt") return Format::kNTriples;
  if (ext == "nq") return Format::kNQuads;
  if (ext == "ttl") return Format::kTurtle;
  if (ext == "trig") return Format::kTriG;
  return Format::kUnknown;
}

// Guesses from the first characters that are not space. It never answers N-Triples, N-Quads or
// TriG, so those need a media type or an extension to be recognised.
Format FromContent(std::string_view bytes) {
  // Drops the byte order mark from this function's own view only; the caller's bytes keep it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string_view rest = TrimLeftSpace(bytes);
  if (rest.empty()) return Format::kUnknown;
  if (rest[0] == '{' || rest[0] == '[') return Format::kJsonLd;
  // Only the start is compared, so 256 bytes spare a lower-cased copy of the whole upload.
  std::string head = AsciiLower(rest.substr(0, 256));
  if (head.starts_with("@prefix") || head.starts_with("@base") || head.starts_with("prefix ") ||
      head.starts_with("base "))
    return Format::kTurtle;
  if (rest[0] == '<') {
    // "<http://..." opens an N-Triples or Turtle statement; any other "<" opens markup.
    size_t close = rest.find('>');
    std::string_view iri = rest.substr(1, close == std::string_view::npos ? 0 : close - 1);
    // Turtle reads N-Triples too.
    if (rdf::HasScheme(iri) && iri.find(' ') == std::string_view::npos) return Format::kTurtle;
    return Format::kHtml;
  }
  if (rest.starts_with("_:")) return Format::kTurtle;
  return Format::kUnknown;
}

// Metadata is left unset here; callers that need a "code" add it to the diagnostic once it is
// stored.
rdf::Diagnostic Make(std::string kind, rdf::Severity severity, std::string description, rdf::SourceRange range = {}) {
  rdf::Diagnostic d;
  d.kind = std::move(kind);
  d.severity = severity;
  d.description = std::move(description);
  d.range = range;
  return d;
}

// One JSON-LD text (a whole document or a script block starting at `shift` in the upload).
// False when the request was asked to stop meanwhile: what was read is not the whole text.
bool ReadJsonLd(std::string_view text, size_t shift, const std::string& base, const ExtractOptions& options,
                rdf::BlankNodeIssuer& blanks, Extraction& out) {
  auto doc = jsonld::JsonDocument::Parse(text);
  if (!doc) {
    // A stopped parse says nothing about the JSON, so it leaves no diagnostic.
    if (doc.error().stopped) return false;
    out.diagnostics.push_back(JsonSyntaxDiagnostic(doc.error(), shift));
    // A shift above 0 can mark a script because a start tag always comes before its text.
    if (shift > 0) out.diagnostics.back().metadata["code"] = "invalid script element";  // a page's script
    return true;
  }
  jsonld::ToRdfOptions o;
  o.base = base;
  o.capture_offsets = options.capture_offsets;
  // Makes the offsets count from the start of the upload, not of the script.
  o.offset_shift = shift;
  o.jsonld = options.jsonld;
  // All scripts of a page together, when no fragment names one of them.
  o.in_array = shift > 0 && options.jsonld.scripts == jsonld::JsonLdOptions::Scripts::kAll &&
               options.base_url.find('#') == std::string::npos;
  return jsonld::ToRdf(*doc, o, blanks, out.dataset, out.diagnostics);
}

// Hands statements on without their places, for a dataset read without offsets.
class WithoutPlaces final : public rdf::QuadSink {
 public:
  explicit WithoutPlaces(rdf::QuadSink& out) : out_(out) {}
  void AddTerms(const rdf::Term& s, const rdf::Term& p, const rdf::Term& o, const rdf::Term& g,
                const rdf::StatementOffsets&) override {
    out_.AddTerms(s, p, o, g, {});
  }

 private:
  // Not owned: the wrapped sink must outlive this object.
  rdf::QuadSink& out_;
};

// The Microdata and RDFa statements of a page join its dataset, with their places (the
// tree's are the page's).
void ReadMarkup(const HtmlPage& page, const std::string& base, const ExtractOptions& options, Extraction& out) {
  if (!page.tree) return;
  rdf::BlankNodeIssuer blanks('m');  // apart from the "b" labels of the JSON-LD blocks
  WithoutPlaces without(out.dataset);
  // Both branches must have one type, hence the cast. Either way the statements end up in
  // out.dataset.
  rdf::QuadSink& sink = options.capture_offsets ? static_cast<rdf::QuadSink&>(out.dataset) : without;
  htmldata::ExtractHtmlData(*page.tree, base, blanks, sink, {options.microdata_registry, &out.diagnostics});
}

}  // namespace

rdf::Diagnostic JsonSyntaxDiagnostic(const jsonld::JsonSyntaxError& e, size_t shift) {
  // With a script at 1200 and an error of length 1 at 15 in it, the range is 1215 to 1216 of the
  // upload.
  return Make("json/syntax-error", rdf::Severity::kFatal, "The JSON is not valid: " + e.message + ".",
              rdf::SourceRange::Of(shift + e.offset, shift + e.offset + e.length));
}

std::string_view MediaType(Format f) {
  switch (f) {
    case Format::kHtml: return "text/html";
    case Format::kJsonLd: return "application/ld+json";
    case Format::kNTriples: return "application/n-triples";
    case Format::kNQuads: return "application/n-quads";
    case Format::kTurtle: return "text/turtle";
    case Format::kTriG: return "application/trig";
    case Format::kUnknown: break;
  }
  return "application/octet-stream";
}

// The first source that names a known format wins: "application/json" with "page.html" gives
// kJsonLd. A general type such as "application/octet-stream" decides nothing.
Format DetectFormat(std::string_view bytes, std::string_view file_name, std::string_view content_type) {
  if (Format f = FromMediaType(content_type); f != Format::kUnknown) return f;
  if (Format f = FromFileName(file_name); f != Format::kUnknown) return f;
  return FromContent(bytes);
}

// One broken script is enough for true, even when other scripts of the page did yield statements.
bool Extraction::Fatal() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const rdf::Diagnostic& d) { return d.severity == rdf::Severity::kFatal; });
}

// Expects a fresh Extraction: blocks is counted up for a page, and the check for missing data
// looks at the whole dataset.
void Extract(std::string_view bytes, Format format, const ExtractOptions& options, Extraction& out) {
  out.format = format;
  // One issuer serves all scripts of a page, so their blank nodes draw from a single run of
  // labels.
  rdf::BlankNodeIssuer blanks;
  switch (format) {
    case Format::kHtml: {
      HtmlPage page = ParseHtml(bytes);
      // A refused page has no tree and no scripts. Without the early returns here and below it
      // would be reported as a page without structured data.
      if (page.too_large) {
        out.diagnostics.push_back(
            Make("html/too-large", rdf::Severity::kFatal, "The page is 4 GiB or larger; it is not read."));
        return;
      }
      if (page.unparsable) {
        out.diagnostics.push_back(
            Make("html/parser-failed", rdf::Severity::kFatal, "The HTML parser failed on this page; it is not read."));
        return;
      }
      if (page.too_deep_at) {
        out.diagnostics.push_back(Make("html/too-deep", rdf::Severity::kFatal,
                                       "The page nests more than " + std::to_string(html::kMaxDepth) +
                                           " elements inside each other; it is not read.",
                                       rdf::SourceRange::Of(*page.too_deep_at, *page.too_deep_at + 1)));
        return;
      }
      if (page.crowded_at) {
        out.diagnostics.push_back(Make("html/too-many-attributes", rdf::Severity::kFatal,
                                       "An element of the page has more than " + std::to_string(html::kMaxAttributes) +
                                           " attributes; the page is not read.",
                                       rdf::SourceRange::Of(*page.crowded_at, *page.crowded_at + 1)));
        return;
      }
      std::string base = options.base_url;
      if (!page.base_href.empty()) base = rdf::ResolveIri(base, page.base_href);
      using Scripts = jsonld::JsonLdOptions::Scripts;
      // As JSON-LD in HTML reads them when asked (extractAllScripts given), else each script.
      auto scripts = options.jsonld.scripts == Scripts::kEach
                         ? SelectScripts(page, "", false)
                         : SelectScripts(page, options.base_url, options.jsonld.scripts == Scripts::kFirst);
      // Fails when the fragment names no JSON-LD script, or when only the first is wanted and
      // there is none. With kEach the empty URL and false rule out both, and a page without
      // scripts gives an empty list.
      if (!scripts) {
        out.diagnostics.push_back(Make("jsonld/loading-document-failed", rdf::Severity::kFatal, scripts.error() + "."));
        out.diagnostics.back().metadata["code"] = "loading document failed";
        return;
      }
      for (const ScriptBlock* script : *scripts) {
        const ScriptBlock& block = *script;
        // Counted before the text is looked at, so an empty or broken script also holds back the
        // "no structured data" message below.
        ++out.blocks;
        if (block.text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
          out.diagnostics.push_back(Make("html/empty-json-ld", rdf::Severity::kWarning,
                                         "The JSON-LD script block is empty.",
                                         rdf::SourceRange::Of(block.element_begin, block.element_end)));
          continue;
        }
        // False means a stop, which also skips the markup. A syntax error returns true, and the
        // next script is read.
        if (!ReadJsonLd(block.text, block.offset, base, options, blanks, out)) return;  // stopped
      }
      ReadMarkup(page, base, options, out);
      // Without a block, whatever the dataset holds came from the markup.
      if (out.blocks == 0 && out.dataset.empty())
        out.diagnostics.push_back(Make("document/no-structured-data", rdf::Severity::kInfo,
                                       "The page carries no structured data: no JSON-LD, Microdata or RDFa was found."));
      return;
    }
    case Format::kJsonLd:
      out.blocks = 1;
      // Shift 0 marks a whole document, not a script. The result can be ignored, as nothing
      // follows that a stop would have to skip.
      ReadJsonLd(bytes, 0, options.base_url, options, blanks, out);
      return;
    case Format::kNTriples:
    case Format::kNQuads:
    case Format::kTurtle:
    case Format::kTriG: {
      out.blocks = 1;
      // The last arm takes whatever is left, so a format added to these case labels needs an arm
      // of its own or it is read as TriG.
      RdfSyntax s = format == Format::kNTriples ? RdfSyntax::kNTriples
                    : format == Format::kNQuads ? RdfSyntax::kNQuads
                    : format == Format::kTurtle ? RdfSyntax::kTurtle
                                                : RdfSyntax::kTriG;
      // Statements read before a syntax error stay in the dataset. They carry no places, whatever
      // capture_offsets says.
      ReadRdfText(bytes, s, options.base_url, blanks, out.dataset, out.diagnostics);
      return;
    }
    case Format::kUnknown:
      // An empty upload gets here only if neither type nor name gave a format; an empty "a.ttl"
      // goes to the Turtle reader.
      out.diagnostics.push_back(Make("document/unknown-format", rdf::Severity::kFatal,
                                     bytes.empty() ? "The document is empty."
                                                   : "The document is not HTML, JSON-LD, N-Triples, N-Quads or Turtle."));
      return;
  }
}

}  // namespace kelvane::extract
