// An HTML page parsed into its tree (html::ParsePage) in pieces of a given size, or at once
// with 0: the time of the parse alone and the tree's size (bench/html-pieces.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "html/parse.h"
#include "mapped_file.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: html_pieces PAGE.html PIECE_BYTES\n");
    return 2;
  }
  auto page = bench::MapFile(argv[1]);
  if (!page) return 2;
  const auto start = std::chrono::steady_clock::now();
  const html::ParsedPage parsed = html::ParsePage(*page, {.piece_size = std::strtoull(argv[2], nullptr, 10)});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!parsed.tree) return 1;
  std::printf("%.3f %zu %zu\n", took.count(), parsed.pieces, parsed.tree->size());
  return 0;
}
