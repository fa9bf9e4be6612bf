// Turtle output through serd: the known prefixes that the data uses, subjects grouped with
// their predicates and objects. Turtle has no graphs: every graph's statements are written
// once, together.
#pragma once

#include <string>

#include "rdf/dataset.h"

namespace kelvane::rdf {

std::string WriteTurtle(const Dataset& dataset);

}  // namespace kelvane::rdf
