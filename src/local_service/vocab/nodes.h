// The resources of a dataset as the checks read them: each subject (an IRI or a blank node)
// with the statements about it, its rdf:type statements with an IRI value (its types) apart
// from the others. A view: statements are indices into the dataset, which must outlive it,
// so a large page's data is not copied to be checked. Graphs are not told apart: a subject
// is one node wherever it is described.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rdf/dataset.h"

namespace kelvane::vocab {

using StatementIndex = uint32_t;

struct Node {
  rdf::TermId subject;
  StatementIndex first;  // the first statement about it, whose subject places the node
  std::vector<StatementIndex> types;
  std::vector<StatementIndex> statements;
};

class Nodes {
 public:
  // Nodes come in the order their subjects first appear.
  explicit Nodes(const rdf::Dataset& dataset);

  const rdf::Dataset& dataset() const { return dataset_; }
  size_t size() const { return nodes_.size(); }
  const Node& operator[](size_t i) const { return nodes_[i]; }
  // The node whose subject is `term`, or nullptr. A dataset holds each term once, so its id
  // names it: an object that is another statement's subject finds that node.
  const Node* Find(rdf::TermId term) const {
    return term < node_of_.size() && node_of_[term] != kNone ? &nodes_[node_of_[term]] : nullptr;
  }
  size_t IndexOf(const Node& node) const { return static_cast<size_t>(&node - nodes_.data()); }

  // Where statement `i` was first stated, which stands for all its places in the checks (no
  // place when none is known).
  rdf::StatementOffsets FirstPlace(StatementIndex i) const;
  // Where the node is: the subject of its first statement.
  rdf::SourceRange PlaceOf(const Node& node) const { return FirstPlace(node.first).s; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  const rdf::Dataset& dataset_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> node_of_;  // the node of each subject, by term id
};

}  // namespace kelvane::vocab
