// Microdata and RDFa extraction (with their findings), then the vocabulary checks, over
// arbitrary page bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "htmldata/page.h"
#include "rdf/dataset.h"
#include "vocab/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  std::string_view page(reinterpret_cast<const char*>(data), size);
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset dataset;
  rdf::Diagnostics findings;
  htmldata::ExtractHtmlData(page, "https://example.org/", blanks, dataset, {nullptr, &findings});
  // Every range lies inside the page, and so does every finding's.
  for (size_t i = 0; i < dataset.size(); ++i)
    for (const rdf::StatementOffsets& where : dataset.offsets(i))
      if (where.s.end > size || where.p.end > size || where.o.end > size) __builtin_trap();
  for (const rdf::Diagnostic& f : findings)
    if (f.range.end > size || f.range.begin > f.range.end) __builtin_trap();
  const std::vector<std::string> services{"google-seo-hints", "yandex-seo-hints"};
  vocab::Validate(dataset, services);
  return 0;
}
