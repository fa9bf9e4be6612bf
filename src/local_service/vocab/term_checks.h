// Checks of a document's data against a vocabulary: unknown types and properties (with a
// suggestion), properties outside their domain, values outside their range, superseded and
// pending terms, and empty values. Terms outside the vocabulary's namespace are left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rdf/diagnostic.h"
#include "vocab/finding.h"
#include "vocab/nodes.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab {

// Message kinds.
inline constexpr std::string_view kUnknownType = "vocabulary/unknown-type";
inline constexpr std::string_view kUnknownProperty = "vocabulary/unknown-property";
inline constexpr std::string_view kPropertyOutsideDomain = "vocabulary/property-outside-domain";
inline constexpr std::string_view kValueOutsideRange = "vocabulary/value-outside-range";
inline constexpr std::string_view kSupersededTerm = "vocabulary/superseded-term";
inline constexpr std::string_view kPendingTerm = "vocabulary/pending-term";
inline constexpr std::string_view kEmptyValue = "vocabulary/empty-value";

// The local name of a term IRI of the vocabulary ("https://schema.org/Event" and
// "http://schema.org/Event" give "Event"), or empty for any other IRI.
std::string_view SchemaOrgName(std::string_view iri);

// The vocabulary types each node is known to have (its rdf:type values that name a type of
// the vocabulary), by node index.
class NodeTypes {
 public:
  NodeTypes(const Nodes& nodes, const Vocabulary& vocabulary);
  const std::vector<TypeId>& Of(size_t node) const { return types_[node]; }

 private:
  std::vector<std::vector<TypeId>> types_;
};

// Appends the findings to `out`.
void CheckTerms(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary, rdf::FindingList& out);

// Whether `t` is a data type whose values have a lexical form the checks test (URL, Date,
// Number, ...); text fits any other data type of a range.
bool CheckedDatatype(const Type& t);

// The page of a term: "https://schema.org/" + name.
std::string TermUrl(std::string_view name);

}  // namespace kelvane::vocab
