#include "vocab/validate.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/strings.h"
#include "vocab/nodes.h"
#include "vocab/seo_checks.h"
#include "vocab/seo_rules.h"
#include "vocab/term_checks.h"

namespace kelvane::vocab {

rdf::Diagnostics Validate(const rdf::Dataset& dataset, std::span<const std::string> services,
                          const Vocabulary& vocabulary) {
  rdf::Diagnostics out;
  const Nodes nodes(dataset);
  const NodeTypes types(nodes, vocabulary);
  CheckTerms(nodes, types, vocabulary, out);
  std::vector<const SeoService*> done;
  for (const std::string& name : services) {
    const SeoService* s = FindSeoService(name);
    if (!s) {
      rdf::Diagnostic& d = out.emplace_back();
      d.kind = kUnknownService;
      d.severity = rdf::Severity::kWarning;
      d.description = fmt::format("Unknown service {}; the known services are {} and {}.", Quote(name),
                                  Quote(GoogleSeoHints().name), Quote(YandexSeoHints().name));
      d.metadata["service"] = name;
      continue;
    }
    if (std::find(done.begin(), done.end(), s) != done.end()) continue;
    done.push_back(s);
    CheckSeo(nodes, types, vocabulary, *s, out);
  }
  return out;
}

}  // namespace kelvane::vocab
