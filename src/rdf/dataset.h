// A dataset of quads, each kept once with every place in the document where it was stated.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "rdf/source_range.h"
#include "rdf/term.h"

namespace kelvane::rdf {

// Where one statement was found: the graph name, subject, predicate and object.
struct StatementOffsets {
  SourceRange g, s, p, o;
};

struct Statement {
  Quad quad;
  std::vector<StatementOffsets> offsets;  // in the order found; empty when not captured
};

// Receives quads as a reader produces them. Readers hand over the terms by reference, so a
// sink that only writes them out copies nothing.
class QuadSink {
 public:
  virtual ~QuadSink() = default;
  virtual void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) = 0;
  void Add(const Quad& q, const StatementOffsets& where) { AddTerms(q.s, q.p, q.o, q.g, where); }
};

// Hands out fresh blank node labels ("b0", "b1", ...), shared by every reader of one upload
// so that blank nodes of different blocks never merge.
class BlankNodeIssuer {
 public:
  std::string Next() {
    std::string label;
    NextInto(label);
    return label;
  }
  // The next label, written over `label` (whose memory is reused).
  void NextInto(std::string& label) {
    char buf[24] = {'b'};
    auto end = std::to_chars(buf + 1, buf + sizeof buf, next_++).ptr;
    label.assign(buf, end);
  }

 private:
  size_t next_ = 0;
};

class Dataset final : public QuadSink {
 public:
  Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  // Adds the quad unless present; records `where` when it holds any range.
  void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) override;
  void Add(Quad quad, const StatementOffsets& where = {});

  const std::vector<Statement>& statements() const { return statements_; }
  size_t size() const { return statements_.size(); }
  bool empty() const { return statements_.empty(); }

 private:
  struct IndexHash {
    const std::vector<Statement>* statements;
    size_t operator()(size_t i) const;
  };
  struct IndexEq {
    const std::vector<Statement>* statements;
    bool operator()(size_t a, size_t b) const;
  };
  std::vector<Statement> statements_;
  // Positions into statements_, hashed by the quad they hold, so no quad is stored twice.
  std::unordered_set<size_t, IndexHash, IndexEq> index_;
};

}  // namespace kelvane::rdf
