/*
 * Starts a diagnostic for one part of a statement, with its range and statement reference filled
 * in; kind, severity and description are left to the caller.
 */
#include "vocab/finding.h"

namespace kelvane::vocab {
namespace {

rdf::SourceRange PartOf(const rdf::StatementOffsets& where, Part part) {
  switch (part) {
    case Part::kSubject: return where.s;
    case Part::kPredicate: return where.p;
    case Part::kObject: break;
  }
  return where.o;
}

}  // namespace

rdf::Diagnostic StatementFinding(const Nodes& nodes, StatementIndex i, Part part) {
  rdf::Diagnostic d;
  d.range = PartOf(nodes.FirstPlace(i), part);
  d.statement = rdf::StatementRef{i, part};
  return d;
}

}  // namespace kelvane::vocab
