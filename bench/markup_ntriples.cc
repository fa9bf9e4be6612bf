// An HTML page's Microdata and RDFa to N-Triples as the local service's export does it: the
// file read whole, extracted without offsets into a dataset, written out from it.

#include <cstdio>
#include <string_view>

#include "mapped_file.h"
#include "extract/document.h"
#include "rdf/nquads.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: markup_ntriples PAGE.html BASE > out.nt\n");
    return 2;
  }
  auto mapped = bench::MapFile(argv[1]);
  if (!mapped) return 2;
  const std::string_view text = *mapped;
  extract::Extraction extraction;
  extract::Extract(text, extract::Format::kHtml, extract::ExtractOptions{argv[2], false}, extraction);
  bool written = rdf::WriteNQuads(extraction.dataset, false, [](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  });
  return written && !extraction.Fatal() ? 0 : 1;
}
