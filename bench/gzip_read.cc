// Reads a file through the file resource manager (default parameters: gzip detected and
// removed) and writes the content to standard output. Used by bench/gzip-read.sh.
#include <unistd.h>

#include <cstdio>

#include "core/stream.h"
#include "rdfio/file_resource.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  if (argc != 2) {
    std::fputs("usage: gzip_read FILE\n", stderr);
    return 2;
  }
  auto reader = rdfio::NewFileManager()->OpenReader(Context{}, rdfio::ReaderOptions{.name = argv[1]});
  if (!reader) {
    std::fprintf(stderr, "%s\n", reader.error().message().c_str());
    return 1;
  }
  FdOutput out(STDOUT_FILENO);
  auto copied = Copy(**reader, out);
  auto closed = (*reader)->Close();
  if (!copied || !closed) {
    std::fprintf(stderr, "%s\n", (!copied ? copied.error() : closed.error()).message().c_str());
    return 1;
  }
  return 0;
}
