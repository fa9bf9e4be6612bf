// The baseline of a site: findings accepted for now. A finding matches an entry of the
// baseline when the document, the message code, the property or term it is about and the
// source text at its offset are the same; the line is not compared, since it moves as the
// document is edited.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/result.h"
#include "core/error.h"

namespace kelvane::check {

class Baseline {
 public:
  // Reads a file written by BaselineWriter. Errors: "baseline: " and the cause.
  static Result<Baseline> Load(const std::string& path);

  bool Contains(const std::string& input, const Finding& finding) const;

  // Notes that the findings of `result`, a document checked, were looked up.
  void Tally(const DocumentResult& result);
  // Entries of the documents tallied that none of their findings matched.
  size_t Fixed() const;

 private:
  static std::string Key(const std::string& input, const Finding& finding);
  std::unordered_map<std::string, std::string> entries_;   // key -> input
  std::unordered_map<std::string, size_t> per_input_;      // entries of each document
  std::unordered_map<std::string, size_t> matched_;        // distinct entries matched per document
  std::set<std::string> matched_keys_;
};

// Gathers the findings of a run and writes them as a baseline.
class BaselineWriter {
 public:
  void Add(const DocumentResult& result);
  // Errors: "write baseline: " and the cause.
  Result<> Write(const std::string& path) const;

 private:
  std::vector<std::string> lines_;  // one JSON object each
  std::set<std::string> seen_;
};

}  // namespace kelvane::check
