/*
 * Groups a dataset's statements by subject in one pass, recording each subject's node index in a
 * table by term id so that finding a node needs no search.
 */
#include "vocab/nodes.h"

#include "rdf/term.h"

namespace kelvane::vocab {

Nodes::Nodes(const rdf::Dataset& dataset) : dataset_(dataset), node_of_(dataset.terms().size(), kNone) {
  // Pages state a handful of properties per node.
  nodes_.reserve(dataset.size() / 4 + 1);
  for (StatementIndex i = 0; i < dataset.size(); ++i) {
    const rdf::QuadIds q = dataset.ids(i);
    uint32_t& at = node_of_[q.s];
    if (at == kNone) {
      at = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({q.s, i, {}, {}});
    }
    Node& node = nodes_[at];
    // A type stated as a literal or a blank node stays among the ordinary statements.
    if (dataset.term(q.p).value == rdf::kRdfType && dataset.term(q.o).IsIri()) node.types.push_back(i);
    else node.statements.push_back(i);
  }
}

rdf::StatementOffsets Nodes::FirstPlace(StatementIndex i) const {
  const rdf::Dataset::Places places = dataset_.offsets(i);
  return places.empty() ? rdf::StatementOffsets{} : places.front();
}

}  // namespace kelvane::vocab
