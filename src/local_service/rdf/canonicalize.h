// RDF Dataset Canonicalization (RDFC-1.0): blank nodes labelled "c14n0", "c14n1", ... from
// the shape of the graph around them, not from the order they were read in, so that two
// isomorphic datasets give the same statements.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "rdf/dataset.h"

namespace kelvane::rdf {

struct CanonicalizeOptions {
  // Work of the N-degree hash allowed before giving up (each call counts one and the
  // identifiers on its path): some graphs, of many blank nodes that look alike, take
  // exponential time to label, or recurse as deep as they are long. This bound keeps a
  // refusal within a fraction of a second and a few tens of MB.
  size_t max_work = 200000;
};

// The canonical label of each blank node label of `quads`.
Result<std::unordered_map<std::string, std::string>> CanonicalLabels(const std::vector<const Quad*>& quads,
                                                                       CanonicalizeOptions options = {});

// `in` with blank nodes relabelled canonically and statements sorted by their N-Quads line
// (offsets kept), into `out`, which must be empty.
Result<void> Canonicalize(const Dataset& in, Dataset& out, CanonicalizeOptions options = {});

Result<std::string> CanonicalNQuads(const Dataset& in, CanonicalizeOptions options = {});

}  // namespace kelvane::rdf
