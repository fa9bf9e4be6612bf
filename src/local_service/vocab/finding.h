// The checks' findings are the diagnostics of the rdf model (rdf/diagnostic.h): kind,
// severity, description, metadata and links, where the document states what they are about,
// and the statement or resource they are about.
#pragma once

#include "rdf/diagnostic.h"
#include "vocab/nodes.h"

namespace kelvane::vocab {

// Which part of a statement a finding is about.
enum class Part { kSubject, kPredicate, kObject };

// A new finding about `part` of statement `i`, appended to `out`: placed at that part of the
// statement's first place, and naming the statement with every place it was stated at, each
// cut after `part`, so that a report that shows the object's place (else the predicate's)
// shows this part.
rdf::Diagnostic& AddStatementFinding(rdf::Diagnostics& out, const Nodes& nodes, StatementIndex i, Part part);

}  // namespace kelvane::vocab
