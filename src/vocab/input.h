// What the checks read: the nodes of a document's data, each with its types and its
// statements, every part with the byte span where the document states it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::vocab {

// A half-open byte range [begin, end) of the document; `valid` false when not known.
struct Span {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool valid = false;
};

enum class ValueKind { kIri, kBlank, kLiteral };

struct Value {
  ValueKind kind = ValueKind::kLiteral;
  std::string text;      // an IRI, a blank node label or a literal's lexical form
  std::string datatype;  // a literal's datatype IRI (empty means a plain string)
  std::string language;
  Span span;
};

// `origin` is the caller's own index of the statement this came from, handed back in
// findings so that the caller can name the statement in its messages.
struct Statement {
  std::string property;  // the property IRI
  Span property_span;
  Value value;
  size_t origin = 0;
};

struct TypeUse {
  std::string iri;
  Span span;
  size_t origin = 0;
};

struct Node {
  ValueKind kind = ValueKind::kBlank;  // kIri or kBlank
  std::string id;
  Span span;  // the whole node where it is written, or its subject
  std::vector<TypeUse> types;
  std::vector<Statement> statements;
};

struct Input {
  std::vector<Node> nodes;
};

}  // namespace kelvane::vocab
