// Groups a document's statements by subject into the nodes the checks read.
#pragma once

#include <span>
#include <string>

#include "vocab/input.h"

namespace kelvane::vocab {

inline constexpr std::string_view kRdfTypeIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// One statement: its subject (an IRI or blank node), property and value, with spans.
struct Triple {
  struct OwnedValue {
    ValueKind kind = ValueKind::kLiteral;
    std::string text, datatype, language;
    Span span;
  };
  ValueKind subject_kind = ValueKind::kBlank;
  std::string subject;
  Span subject_span;
  std::string property;
  Span property_span;
  OwnedValue value;
};

// rdf:type statements become the node's types; the others its statements, whose `origin`
// is the triple's index. Nodes come in the order their subjects first appear. The input
// views the triples' texts.
Input BuildInput(std::span<const Triple> triples);

}  // namespace kelvane::vocab
