// JSON-LD to N-Triples as the local service does it: the file read whole, parsed with
// positions, converted, and the statements streamed to standard output. Offsets are
// captured as in a process request, then dropped by the N-Triples writer.
// With --dataset, the export route instead: the statements gathered into a de-duplicated
// dataset with their offsets, then written out as one N-Triples text.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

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
  // The file mapped, as the service holds an upload: in memory, read once.
  int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    return 2;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  if (map == MAP_FAILED) {
    std::perror(path);
    return 2;
  }
  std::string_view text(static_cast<const char*>(map), size);
  if (dataset) {
    extract::Extraction extraction;
    extract::Extract(text, extract::Format::kJsonLd, extract::ExtractOptions{}, extraction);
    std::string out = rdf::WriteNTriples(extraction.dataset);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return extraction.diagnostics.empty() ? 0 : 1;
  }
  auto doc = jsonld::JsonDocument::Parse(text);
  if (!doc) {
    std::fprintf(stderr, "%s at byte %zu\n", doc.error().message.c_str(), doc.error().offset);
    return 1;
  }
  rdf::NQuadsStreamWriter out(
      false, [](void*, std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }, nullptr);
  rdf::BlankNodeIssuer blanks;
  rdf::Diagnostics diagnostics;
  jsonld::ToRdf(*doc, jsonld::ToRdfOptions{}, blanks, out, diagnostics);
  out.Finish();
  return diagnostics.empty() ? 0 : 1;
}
