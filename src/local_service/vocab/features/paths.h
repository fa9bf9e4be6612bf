// Property paths over a document's nodes: the tables' texts compiled once per check, and the
// walks along them. Every walk is as deep as its path, so a cycle of references or a long
// chain of nested items costs no more than the path's steps; fan-out is each node's own
// statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vocab/features/feature.h"
#include "vocab/nodes.h"
#include "vocab/term_checks.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab::features {

using Path = std::vector<std::string_view>;

// "a.b.c" as its steps.
Path SplitPath(std::string_view text);
std::string JoinPath(const Path& path, size_t from = 0, size_t to = SIZE_MAX);

// One value a step reaches: a described node, a literal, or a reference (an IRI or blank
// node that the document does not describe, which counts as given but cannot be looked into).
struct Found {
  const Node* node = nullptr;
  StatementIndex statement = 0;  // the statement that gives the value
  bool literal = false;
  bool reference() const { return !node && !literal; }
};

// The types of a trigger: alternatives, each a set of types an item must all have, and types
// it must not have.
struct TypeTest {
  struct Need {
    TypeId type;
    bool subtypes;
  };
  std::vector<std::vector<Need>> all_of;  // per alternative
  std::vector<std::vector<Need>> none_of;
};

// A rule's condition on a node (see feature.h).
struct Condition {
  enum class Op { kNone, kExists, kEquals, kTyped, kNotLast } op = Op::kNone;
  bool negate = false;
  Path path;
  std::vector<std::string_view> values;
  std::vector<TypeId> types;
};

class Walker {
 public:
  Walker(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary);

  const Nodes& nodes() const { return nodes_; }
  const Vocabulary& vocabulary() const { return vocabulary_; }
  const std::vector<TypeId>& TypesOf(const Node& node) const { return types_.Of(nodes_.IndexOf(node)); }

  // Calls `f` with each value of `property` on `node`; empty text is no value. Stops when
  // `f` returns false.
  template <typename F>
  void ForEach(const Node& node, std::string_view property, F&& f) const {
    const rdf::Dataset& d = nodes_.dataset();
    for (StatementIndex i : node.statements) {
      const rdf::QuadIds q = d.ids(i);
      if (PropertyName(q.p) != property) continue;
      const rdf::TermView o = d.term(q.o);
      if (o.IsLiteral() && o.value.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
      if (!f(Found{o.IsLiteral() ? nullptr : nodes_.Find(q.o), i, o.IsLiteral()})) return;
    }
  }
  // Whether `path` reaches a value from `node` (a reference to an item the document does not
  // describe is a value, but nothing can be read through it).
  bool Reaches(const Node& node, const Path& path, size_t from = 0) const;
  // Up to `limit` values of `property` on `node`.
  size_t Count(const Node& node, std::string_view property, size_t limit) const;

  bool Matches(const Node& node, const TypeTest& test) const;
  bool HasExactType(const Node& node, const std::vector<TypeId>& types) const;
  // Whether the node has a type that `need` accepts.
  bool Has(const Node& node, const TypeTest::Need& need) const;
  // The condition on a value (a literal or reference satisfies only negated conditions).
  bool Holds(const Condition& c, const Found& v) const;
  // The text of a value; for a schema.org IRI (or text that writes one) its local name.
  std::string_view Text(const Found& v) const;
  // The first vocabulary type of a node, as its name ("Offer"), or "item".
  std::string_view TypeName(const Node& node) const;

 private:
  // The schema.org local name of a predicate, worked out once per term: the walks ask it of
  // every statement they pass.
  std::string_view PropertyName(rdf::TermId predicate) const {
    uint32_t& at = name_of_[predicate];
    if (at == kUnknown) {
      at = static_cast<uint32_t>(names_.size());
      names_.push_back(SchemaOrgName(nodes_.dataset().term(predicate).value));
    }
    return names_[at];
  }

  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  const Nodes& nodes_;
  const NodeTypes& types_;
  const Vocabulary& vocabulary_;
  mutable std::vector<uint32_t> name_of_;  // by term id: an index into names_
  mutable std::vector<std::string_view> names_;
};

// Parsers of the tables' languages; a type the vocabulary lacks is left out (so a trigger of
// only unknown types never fires).
TypeTest ParseTypes(std::string_view text, const Vocabulary& v);
Condition ParseCondition(std::string_view text, const Vocabulary& v);

}  // namespace kelvane::vocab::features
