// JSON-LD to N-Triples as the local service's export does it: the file read whole, parsed
// with positions, converted, and each statement streamed to standard output the first time
// it comes.
// With --dataset, the path of the other export forms instead: the statements gathered into a
// de-duplicated dataset without offsets, then written out from it.

#include <cstdio>
#include <string_view>

#include "mapped_file.h"
#include "extract/document.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/nquads.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  bool dataset = argc == 3 && std::string_view(argv[1]) == "--dataset";
  if (argc != 2 && !dataset) {
    std::fprintf(stderr, "usage: jsonld_ntriples [--dataset] FILE.jsonld > out.nt\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  auto mapped = bench::MapFile(path);
  if (!mapped) return 2;
  const std::string_view text = *mapped;
  if (dataset) {
    extract::Extraction extraction;
    extract::Extract(text, extract::Format::kJsonLd, extract::ExtractOptions{"", false}, extraction);
    rdf::WriteNQuads(extraction.dataset, false, [](std::string_view bytes) {
      return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    });
    return extraction.diagnostics.empty() ? 0 : 1;
  }
  auto doc = jsonld::JsonDocument::Parse(text);
  if (!doc) {
    std::fprintf(stderr, "%s at byte %zu\n", doc.error().message.c_str(), doc.error().offset);
    return 1;
  }
  rdf::NQuadsStreamWriter out(false, [](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  });
  rdf::BlankNodeIssuer blanks;
  rdf::Diagnostics diagnostics;
  jsonld::ToRdfOptions options;
  options.capture_offsets = false;
  jsonld::ToRdf(*doc, options, blanks, out, diagnostics);
  out.Finish();
  return diagnostics.empty() ? 0 : 1;
}
