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

rdf::Diagnostic& AddStatementFinding(rdf::Diagnostics& out, const Nodes& nodes, StatementIndex i, Part part) {
  const rdf::Dataset& dataset = nodes.dataset();
  rdf::Diagnostic& d = out.emplace_back();
  d.range = PartOf(nodes.FirstPlace(i), part);
  d.statement = dataset.quad(i).ToQuad();
  for (rdf::StatementOffsets where : dataset.offsets(i)) {
    if (part == Part::kSubject) where.p = where.o = {};
    if (part == Part::kPredicate) where.o = {};
    d.statement_offsets.push_back(where);
  }
  return d;
}

}  // namespace kelvane::vocab
