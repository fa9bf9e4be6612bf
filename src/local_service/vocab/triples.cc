/*
 * Turns a flat run of statements into one node per subject, using maps from subject text to node
 * index so that a later statement finds its node again wherever it stands.
 */
#include "vocab/triples.h"

namespace kelvane::vocab {

void InputBuilder::Reserve(size_t statements) {
  // Pages state a handful of properties per node.
  input_.nodes.reserve(statements / 4 + 1);
}

void InputBuilder::Add(ValueKind subject_kind, std::string_view subject, Span subject_span, std::string_view property,
                       Span property_span, const Value& value, size_t origin) {
  // Separate maps keep a blank node apart from an IRI with the same text.
  auto& map = subject_kind == ValueKind::kIri ? iris_ : blanks_;
  // The size before the append is the index the new node gets.
  auto [it, inserted] = map.try_emplace(subject, input_.nodes.size());
  if (inserted) {
    Node& n = input_.nodes.emplace_back();
    n.kind = subject_kind;
    n.id = subject;
    n.span = subject_span;
  }
  Node& node = input_.nodes[it->second];
  // An rdf:type statement whose value is not an IRI stays with the ordinary statements.
  if (property == kRdfTypeIri && value.kind == ValueKind::kIri)
    node.types.push_back({value.text, value.span, origin});
  else
    node.statements.push_back({property, property_span, value, origin});
}

Input BuildInput(std::span<const Triple> triples) {
  InputBuilder builder;
  builder.Reserve(triples.size());
  for (size_t i = 0; i < triples.size(); ++i) {
    const Triple& t = triples[i];
    builder.Add(t.subject_kind, t.subject, t.subject_span, t.property, t.property_span,
                {t.value.kind, t.value.text, t.value.datatype, t.value.language, t.value.span}, i);
  }
  return builder.Take();
}

}  // namespace kelvane::vocab
