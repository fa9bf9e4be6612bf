// What the checks read: the nodes of a document's data, each with its types and its
// statements, every part with the byte span where the document states it. The texts view
// the caller's own statements, which must outlive the input: a large page's data is not
// copied to be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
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
  std::string_view text;      // an IRI, a blank node label or a literal's lexical form
  std::string_view datatype;  // a literal's datatype IRI (empty means a plain string)
  std::string_view language;
  Span span;
};

// `origin` is the caller's own index of the statement this came from, handed back in
// findings so that the caller can name the statement in its messages.
struct Statement {
  std::string_view property;  // the property IRI
  Span property_span;
  Value value;
  size_t origin = 0;
};

struct TypeUse {
  std::string_view iri;
  Span span;
  size_t origin = 0;
};

struct Node {
  ValueKind kind = ValueKind::kBlank;  // kIri or kBlank
  std::string_view id;
  Span span;  // the whole node where it is written, or its subject
  std::vector<TypeUse> types;
  std::vector<Statement> statements;
};

struct Input {
  std::vector<Node> nodes;
};

}  // namespace kelvane::vocab
