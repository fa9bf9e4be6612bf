// Every check a validation runs over a document's dataset.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rdf/dataset.h"
#include "rdf/diagnostic.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab {

inline constexpr std::string_view kUnknownService = "service/unknown-service";

// The vocabulary checks, then the rich-result checks of each named service in order (a
// service named twice runs once), their findings appended to `out`. An unknown service name
// gives a WARNING finding, not a failure. A service's findings name it in their "service"
// metadata; the vocabulary's are about one statement each, by its index in `dataset`.
void Check(const rdf::Dataset& dataset, std::span<const std::string> services, rdf::FindingList& out,
           const Vocabulary& vocabulary = Vocabulary::SchemaOrg());

// The same findings, each whole.
rdf::Diagnostics Validate(const rdf::Dataset& dataset, std::span<const std::string> services,
                          const Vocabulary& vocabulary = Vocabulary::SchemaOrg());

}  // namespace kelvane::vocab
