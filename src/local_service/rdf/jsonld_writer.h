// JSON-LD output: the statements as node objects, one per subject, with schema.org as the
// vocabulary and the well-known prefixes in the context; named graphs as graph objects.
#pragma once

#include <string>

#include "rdf/dataset.h"

namespace kelvane::rdf {

std::string WriteJsonLd(const Dataset& dataset);

}  // namespace kelvane::rdf
