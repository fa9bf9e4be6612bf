// Checks of a document's data against a vocabulary: unknown types and properties (with a
// suggestion), properties outside their domain, values outside their range, superseded and
// pending terms, and empty values. Terms outside the vocabulary's namespace are left alone.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vocab/finding.h"
#include "vocab/input.h"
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

// Finds the nodes of an input by id, and the vocabulary types each is known to have.
class NodeIndex {
 public:
  NodeIndex(const Input& input, const Vocabulary& vocabulary);
  // The node written with this IRI or blank label, or nullptr.
  const Node* Find(ValueKind kind, std::string_view id) const;
  size_t IndexOf(const Node& node) const { return static_cast<size_t>(&node - input_.nodes.data()); }
  // The known vocabulary types of node `i`.
  const std::vector<TypeId>& TypesOf(size_t i) const { return types_[i]; }

 private:
  const Input& input_;
  std::unordered_map<std::string_view, size_t> iris_, blanks_;
  std::vector<std::vector<TypeId>> types_;
};

void CheckTerms(const Input& input, const NodeIndex& index, const Vocabulary& vocabulary,
                std::vector<Finding>& out);

// The page of a term: "https://schema.org/" + name.
std::string TermUrl(std::string_view name);

}  // namespace kelvane::vocab
