/*
 * Turns a flat run of statements into one node per subject in a single pass, finding each
 * subject's node through a hash map from its text to an index.
 */
#include "vocab/triples.h"

#include <unordered_map>

namespace kelvane::vocab {

Input BuildInput(std::span<const Triple> triples) {
  Input input;
  std::unordered_map<std::string_view, size_t> iris, blanks;
  for (size_t i = 0; i < triples.size(); ++i) {
    const Triple& t = triples[i];
    auto& map = t.subject_kind == ValueKind::kIri ? iris : blanks;
    // Indices stay valid when the node vector grows; IRIs and blanks with equal text remain
    // separate nodes.
    auto [it, inserted] = map.try_emplace(t.subject, input.nodes.size());
    if (inserted) {
      Node& n = input.nodes.emplace_back();
      n.kind = t.subject_kind;
      n.id = t.subject;
      n.span = t.subject_span;
    }
    Node& node = input.nodes[it->second];
    if (t.property == kRdfTypeIri && t.value.kind == ValueKind::kIri)
      node.types.push_back({t.value.text, t.value.span, i});
    else
      node.statements.push_back(
          {t.property, t.property_span, {t.value.kind, t.value.text, t.value.datatype, t.value.language, t.value.span}, i});
  }
  return input;
}

}  // namespace kelvane::vocab
