// Groups a document's statements by subject into the nodes the checks read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Builds an input from statements whose texts the caller keeps: nothing is copied. rdf:type
// statements with an IRI value become the node's types, the others its statements. Nodes
// come in the order their subjects first appear.
class InputBuilder {
 public:
  void Reserve(size_t statements);
  // `origin` is handed back in the findings about this statement.
  void Add(ValueKind subject_kind, std::string_view subject, Span subject_span, std::string_view property,
           Span property_span, const Value& value, size_t origin);
  Input Take() { return std::move(input_); }

 private:
  Input input_;
  std::unordered_map<std::string_view, size_t> iris_, blanks_;
};

// The triples' input, each statement's `origin` its index. The input views the triples' texts.
Input BuildInput(std::span<const Triple> triples);

}  // namespace kelvane::vocab
