// A service's feature table compiled against a vocabulary: paths split into steps, types
// resolved, conditions parsed. Built once per check; the tables are small.
#pragma once

#include <string>
#include <vector>

#include "vocab/features/feature.h"
#include "vocab/features/paths.h"

namespace kelvane::vocab::features {

// One path of a rule, with its alternatives: the nodes that must hold the property (`scope`,
// the part the alternatives share before their last step) and what each alternative asks
// of them.
struct Entry {
  Path scope;
  std::vector<Path> suffixes;
  std::string text;  // as written in the table: "offers.price|offers.priceSpecification.price"
  std::vector<std::string> full;  // each alternative's whole path
};

struct CompiledRule {
  const Rule* rule;
  Condition when;
  std::vector<Entry> entries;
};

struct Placement {
  enum class Kind { kTop, kMain, kAny, kUnder } kind = Kind::kTop;
  TypeTest parent;            // kUnder: the top-level item's types
  std::vector<Path> paths;    // kUnder: where below it, alternatives
  std::string text;           // kUnder: the path as written, for the parent's eligibility line
};

struct CompiledFeature {
  const Feature* feature;
  TypeTest types;
  std::vector<Placement> at;
  Condition when;
  std::vector<CompiledRule> rules;
};

std::vector<CompiledFeature> Compile(const Service& service, const Vocabulary& vocabulary);

}  // namespace kelvane::vocab::features
