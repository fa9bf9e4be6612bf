/*
 * Keeps each quad once: the index holds positions, and its hash and equality read the quads back
 * from the statement vector.
 */
#include "rdf/dataset.h"

namespace kelvane::rdf {

size_t Dataset::IndexHash::operator()(size_t i) const { return QuadHash{}((*statements)[i].quad); }
bool Dataset::IndexEq::operator()(size_t a, size_t b) const {
  return (*statements)[a].quad == (*statements)[b].quad;
}

Dataset::Dataset() : index_(16, IndexHash{&statements_}, IndexEq{&statements_}) {}

void Dataset::AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) {
  Add(Quad{s, p, o, g}, where);
}

void Dataset::Add(Quad quad, const StatementOffsets& where) {
  bool has_place = where.g.valid || where.s.valid || where.p.valid || where.o.valid;
  statements_.push_back(Statement{std::move(quad), {}});
  // The quad is stored before the lookup because the index hashes it by position; for a duplicate,
  // `it` names the earlier statement.
  auto [it, inserted] = index_.insert(statements_.size() - 1);
  if (!inserted) statements_.pop_back();
  if (has_place) statements_[*it].offsets.push_back(where);
}

}  // namespace kelvane::rdf
