// Turtle or N-Triples to N-Triples or Turtle as the local service's export does it: the file
// read into a de-duplicated dataset without offsets (extract::Extract), then written out from
// it (rdf::WriteNQuads, rdf::WriteTurtle) to standard output.
//   rdf_text_convert [--stages] turtle|ntriples ntriples|turtle|streamed FILE > out
// "streamed" writes N-Triples while reading (extract::ReadRdfText into an
// rdf::NQuadsStreamWriter, each statement once), with no dataset. With --stages, the time of
// each stage on standard error.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "mapped_file.h"
#include "extract/document.h"
#include "extract/rdf_text_reader.h"
#include "rdf/nquads.h"
#include "rdf/turtle_writer.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  bool stages = argc == 5 && std::string_view(argv[1]) == "--stages";
  int a = stages ? 2 : 1;
  if (argc != a + 3) {
    std::fprintf(stderr, "usage: rdf_text_convert [--stages] turtle|ntriples ntriples|turtle FILE > out\n");
    return 2;
  }
  std::string_view from = argv[a], to = argv[a + 1];
  const char* path = argv[a + 2];
  auto mapped = bench::MapFile(path);
  if (!mapped) return 2;
  const std::string_view text = *mapped;
  auto write = [](std::string_view bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size(); };
  bool turtle = from == "turtle";
  if (to == "streamed") {
    rdf::NQuadsStreamWriter out(false, write);
    rdf::BlankNodeIssuer blanks;
    rdf::Diagnostics diagnostics;
    extract::ReadRdfText(text, turtle ? extract::RdfSyntax::kTurtle : extract::RdfSyntax::kNTriples, "", blanks, out,
                         diagnostics);
    return out.Finish() && diagnostics.empty() ? 0 : 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  extract::Extraction extraction;
  extract::Extract(text, turtle ? extract::Format::kTurtle : extract::Format::kNTriples,
                   extract::ExtractOptions{"", false}, extraction);
  auto t1 = std::chrono::steady_clock::now();
  if (to == "turtle") {
    std::string out = rdf::WriteTurtle(extraction.dataset);
    write(out);
  } else {
    rdf::WriteNQuads(extraction.dataset, false, write);
  }
  std::fflush(stdout);
  auto t2 = std::chrono::steady_clock::now();
  if (stages) {
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "read %.0f ms, write %.0f ms, %zu statements\n", ms(t1 - t0), ms(t2 - t1),
                 extraction.dataset.size());
  }
  return extraction.diagnostics.empty() ? 0 : 1;
}
