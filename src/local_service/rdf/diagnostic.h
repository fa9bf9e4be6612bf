// A finding about an uploaded document, found while reading it (syntax, JSON-LD rules) or
// checking its data. The service turns each into a validation message.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rdf/dataset.h"
#include "rdf/source_range.h"

namespace kelvane::rdf {

enum class Severity { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4, kFatal = 5 };

// Which part of a statement a finding is about.
enum class StatementPart : uint8_t { kSubject, kPredicate, kObject };

// A statement of a dataset, by its index there, and the part of it a finding is about.
struct StatementRef {
  uint32_t index = 0;
  StatementPart part = StatementPart::kObject;
  bool operator==(const StatementRef&) const = default;
};

// A place of a statement as a finding about `part` shows it: cut after that part, so that a
// report that shows the object's place (else the predicate's) shows this part.
inline StatementOffsets CutAfter(StatementOffsets where, StatementPart part) {
  if (part == StatementPart::kSubject) where.p = where.o = {};
  if (part == StatementPart::kPredicate) where.o = {};
  return where;
}

struct Diagnostic {
  std::string kind;  // a stable identifier such as "jsonld/invalid-id"
  Severity severity = Severity::kError;
  std::string description;
  SourceRange range;  // where in the uploaded document, when known
  std::map<std::string, std::string> metadata;
  std::vector<std::pair<std::string, std::string>> links;  // description, URL

  // The statement the finding is about, when it is about data rather than syntax: its index
  // in the dataset that was checked, which outlives the findings. Its terms and every place
  // it was stated at (each CutAfter() the part) are read from there when the message is
  // written, rather than copied into each finding.
  std::optional<StatementRef> statement;
};

using Diagnostics = std::vector<Diagnostic>;

// Findings kept compactly: what each says (its kind, severity, description, metadata and
// links) is stored once for all the findings that say the same, and each finding holds only
// its place and the statement it is about. A check that finds one fault on a hundred
// thousand statements keeps one copy of its texts, not a hundred thousand.
class FindingList {
 public:
  // Keeps `d` at the end, sharing what it says with an earlier finding that says the same.
  void Add(Diagnostic d);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // What finding `i` says; the range and statement of the diagnostic returned are not its own.
  const Diagnostic& said(size_t i) const { return said_[items_[i].said]; }
  SourceRange range(size_t i) const { return items_[i].range; }
  std::optional<StatementRef> statement(size_t i) const { return items_[i].statement; }
  // Finding `i` whole.
  Diagnostic Get(size_t i) const;
  // How many different things the findings say.
  size_t distinct() const { return said_.size(); }

 private:
  struct Item {
    uint32_t said;
    SourceRange range;
    std::optional<StatementRef> statement;
  };
  // What the findings say, each once (without range or statement), found again by a hash
  // of what it says.
  Diagnostics said_;
  std::unordered_multimap<uint64_t, uint32_t> by_hash_;
  std::vector<Item> items_;
};

}  // namespace kelvane::rdf
