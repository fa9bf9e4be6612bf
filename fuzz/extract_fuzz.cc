// Extraction of uploaded bytes: HTML pages and their JSON-LD blocks, JSON-LD documents and
// RDF text, then every writer and canonicalization of what was read. The first byte picks
// the format the way an upload's file name would, so each reader sees every input. A page
// parsed with its script bodies left out must read as the whole page does, and a JSON-LD
// document's N-Quads written while it is converted must be those of its dataset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/document.h"
#include "extract/html.h"
#include "htmldata/page.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/canonicalize.h"
#include "rdf/dataset.h"
#include "rdf/jsonld_writer.h"
#include "rdf/nquads.h"
#include "rdf/turtle_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  if (size == 0) return 0;
  static constexpr extract::Format kFormats[] = {extract::Format::kUnknown, extract::Format::kHtml,
                                                 extract::Format::kJsonLd, extract::Format::kTurtle,
                                                 extract::Format::kNQuads};
  extract::Format format = kFormats[data[0] % std::size(kFormats)];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (format == extract::Format::kUnknown) format = extract::DetectFormat(bytes, "stdin", "");
  if (format == extract::Format::kHtml) {
    extract::HtmlPage fast = extract::ParseHtml(bytes), whole = extract::ParseHtml(bytes, false);
    if (fast.json_ld.size() != whole.json_ld.size() || fast.base_href != whole.base_href) __builtin_trap();
    for (size_t i = 0; i < fast.json_ld.size(); ++i) {
      const extract::ScriptBlock &a = fast.json_ld[i], &b = whole.json_ld[i];
      if (a.text.data() != b.text.data() || a.text.size() != b.text.size() || a.offset != b.offset ||
          a.element_begin != b.element_begin || a.element_end != b.element_end)
        __builtin_trap();
    }
    if (fast.tree && whole.tree) {
      rdf::BlankNodeIssuer la('m'), lb('m');
      rdf::Dataset sa, sb;
      htmldata::ExtractHtmlData(*fast.tree, "", la, sa);
      htmldata::ExtractHtmlData(*whole.tree, "", lb, sb);
      if (sa.size() != sb.size()) __builtin_trap();
      for (size_t i = 0; i < sa.size(); ++i) {
        if (!(sa.quad(i) == sb.quad(i)) || sa.offsets(i).size() != sb.offsets(i).size()) __builtin_trap();
        auto b = sb.offsets(i).begin();
        for (const rdf::StatementOffsets& a : sa.offsets(i)) {
          if (a.o != b->o || a.p != b->p || a.s != b->s) __builtin_trap();
          ++b;
        }
      }
    }
  }
  extract::Extraction out;
  extract::Extract(bytes, format, {"http://base.test/dir/", true}, out);
  rdf::LineIndex lines(bytes);
  for (const rdf::Diagnostic& d : out.diagnostics)
    if (d.range.valid && d.range.end > bytes.size() + 1) __builtin_trap();  // a range past the document
  for (size_t i = 0; i < out.dataset.size(); ++i)
    for (const rdf::StatementOffsets& o : out.dataset.offsets(i)) (void)lines.Format(o.o);
  std::string nquads = rdf::WriteNQuads(out.dataset);
  if (format == extract::Format::kJsonLd) {
    // The export's streamed lines of a JSON-LD document are the dataset's, byte for byte.
    if (auto doc = jsonld::JsonDocument::Parse(bytes)) {
      for (bool with_graph : {true, false}) {
        std::string streamed;
        jsonld::StreamNQuads(*doc, "http://base.test/dir/", with_graph, [&](std::string_view piece) {
          streamed.append(piece);
          return true;
        });
        if (streamed != (with_graph ? nquads : rdf::WriteNTriples(out.dataset))) __builtin_trap();
      }
    }
  }
  (void)rdf::WriteTurtle(out.dataset);
  (void)rdf::WriteJsonLd(out.dataset);
  (void)rdf::CanonicalNQuads(out.dataset, rdf::CanonicalizeOptions{2000});
  return 0;
}
