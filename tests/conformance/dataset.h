// Datasets of the conformance runner: a strict N-Quads reader of its own (the expected
// results and the service's answers are read the same way, by code the service does not
// share) and RDF dataset isomorphism, blank nodes mapped.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::conformance {

// A term as a key: 'I' + IRI, 'B' + label, 'L' + lexical form + '\x1f' + datatype + '\x1f'
// + language (lower case); the default graph is "".
using TermKey = std::string;
using Quad = std::array<TermKey, 4>;  // subject, predicate, object, graph
using Quads = std::vector<Quad>;

// Reads N-Quads (N-Triples is a subset); the error names the line and what is wrong.
std::expected<Quads, std::string> ParseNQuads(std::string_view text);

// Whether the two datasets are the same up to a renaming of blank nodes (duplicates count
// once).
bool Isomorphic(Quads a, Quads b);

// A quad back in N-Quads form, for failure reports.
std::string Format(const Quad& q);

}  // namespace kelvane::conformance
