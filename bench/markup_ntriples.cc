// An HTML page's Microdata and RDFa to N-Triples as the local service's export does it: the
// file read whole, extracted without offsets into a dataset, written out from it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "extract/document.h"
#include "rdf/nquads.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: markup_ntriples PAGE.html BASE > out.nt\n");
    return 2;
  }
  // The file mapped, as the service holds an upload: in memory, read once.
  int fd = open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  if (map == MAP_FAILED) {
    std::perror(argv[1]);
    return 2;
  }
  std::string_view text(static_cast<const char*>(map), size);
  extract::Extraction extraction;
  extract::Extract(text, extract::Format::kHtml, extract::ExtractOptions{argv[2], false}, extraction);
  bool written = rdf::WriteNQuads(extraction.dataset, false, [](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  });
  return written && !extraction.Fatal() ? 0 : 1;
}
