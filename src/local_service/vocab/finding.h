// The checks' findings are the diagnostics of the rdf model (rdf/diagnostic.h): kind,
// severity, description, metadata and links, where the document states what they are about,
// and the statement they are about.
#pragma once

#include "rdf/diagnostic.h"
#include "vocab/nodes.h"

namespace kelvane::vocab {

// Which part of a statement a finding is about.
using Part = rdf::StatementPart;

// A new finding about `part` of statement `i`: placed at that part of the statement's first
// place, and naming the statement by its index in the nodes' dataset (whose places, each
// cut after `part`, go with its message).
rdf::Diagnostic StatementFinding(const Nodes& nodes, StatementIndex i, Part part);

}  // namespace kelvane::vocab
