// The vocabulary and rich-result checks (vocab/) over a document's dataset, their findings
// as diagnostics about the dataset's statements and resources.
#pragma once

#include <string>
#include <vector>

#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::server {

// Runs the vocabulary checks, then each named service (an unknown name gives a WARNING).
// A finding's "service" metadata names the service it came from.
rdf::Diagnostics RunChecks(const rdf::Dataset& dataset, const std::vector<std::string>& services);

}  // namespace kelvane::server
