/*
 * Hashes terms and quads in step with their `==`: equal values give equal hashes.
 */
#include "rdf/term.h"

namespace kelvane::rdf {

size_t HashTerm(const Term& t) {
  std::hash<std::string_view> h;
  size_t seed = static_cast<size_t>(t.kind) * 0x9e3779b97f4a7c15ULL;
  // The running seed enters each step, so the same texts in another order generally hash
  // differently.
  auto mix = [&](std::string_view s) { seed ^= h(s) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(t.value);
  if (t.kind == TermKind::kLiteral) {
    mix(t.datatype);
    mix(t.language);
  }
  return seed;
}

size_t QuadHash::operator()(const Quad& q) const {
  size_t seed = HashTerm(q.s);
  for (const Term* t : {&q.p, &q.o, &q.g}) seed ^= HashTerm(*t) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

}  // namespace kelvane::rdf
