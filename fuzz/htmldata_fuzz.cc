// Microdata and RDFa extraction, then the vocabulary checks, over arbitrary page bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "htmldata/page.h"
#include "vocab/seo_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view page(reinterpret_cast<const char*>(data), size);
  kelvane::htmldata::BlankLabels blanks("b");
  std::vector<kelvane::htmldata::Statement> statements;
  // Relative references in the page need a base, so a fixed one is passed for every input.
  kelvane::htmldata::ExtractHtmlData(page, "https://example.org/", blanks, statements);
  std::vector<kelvane::vocab::Triple> triples;
  for (const auto& s : statements) {
    // The vocabulary checks work on triples, so each statement is converted while its ranges are
    // still at hand.
    triples.push_back(kelvane::htmldata::ToTriple(s));
    // Every range lies inside the page.
    if (s.s_range.end > size || s.p_range.end > size || s.o_range.end > size) __builtin_trap();
  }
  kelvane::vocab::Input input = kelvane::vocab::BuildInput(triples);
  // Naming both services runs their checks over the same input; the outcome of Validate is not
  // examined.
  const std::vector<std::string> services{"google-seo-hints", "yandex-seo-hints"};
  kelvane::vocab::Validate(input, services);
  return 0;
}
