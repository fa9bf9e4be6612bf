/*
 * Builds the nodes and their types once from the dataset, then hands the same two to the
 * vocabulary checks and to each service's checks. Findings gather in the caller's list, and
 * Validate wraps this with a list of its own that it expands into full diagnostics.
 */
#include "vocab/validate.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/strings.h"
#include "vocab/features/check_features.h"
#include "vocab/features/feature.h"
#include "vocab/nodes.h"
#include "vocab/term_checks.h"

namespace kelvane::vocab {

void Check(const rdf::Dataset& dataset, std::span<const std::string> services, rdf::FindingList& out,
           const Vocabulary& vocabulary) {
  const Nodes nodes(dataset);
  const NodeTypes types(nodes, vocabulary);
  CheckTerms(nodes, types, vocabulary, out);
  std::vector<const features::Service*> done;
  for (const std::string& name : services) {
    const features::Service* s = features::FindService(name);
    // An unknown name never enters `done`, so listing it twice adds a finding each time.
    if (!s) {
      rdf::Diagnostic d;
      d.kind = kUnknownService;
      d.severity = rdf::Severity::kWarning;
      d.description = fmt::format("Unknown service {}; the known services are {} and {}.", Quote(name),
                                  Quote(features::Google().name), Quote(features::Yandex().name));
      d.metadata["service"] = name;
      out.Add(std::move(d));
      continue;
    }
    // Compares the service found, not the name given, so two names that lead to one service still
    // run it once.
    if (std::find(done.begin(), done.end(), s) != done.end()) continue;
    done.push_back(s);
    features::CheckFeatures(nodes, types, vocabulary, *s, out);
  }
}

rdf::Diagnostics Validate(const rdf::Dataset& dataset, std::span<const std::string> services,
                          const Vocabulary& vocabulary) {
  rdf::FindingList findings;
  Check(dataset, services, findings, vocabulary);
  rdf::Diagnostics out;
  out.reserve(findings.size());
  for (size_t i = 0; i < findings.size(); ++i) out.push_back(findings.Get(i));
  return out;
}

}  // namespace kelvane::vocab
