// The tally of a run: documents clean, with warnings only, with errors, and not checked;
// findings known from the baseline and baseline findings no longer found. Known findings count
// neither as errors nor as warnings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/result.h"

namespace kelvane::check {

struct Summary {
  size_t checked = 0;
  size_t with_errors = 0;
  size_t errors = 0;
  size_t with_warnings = 0;  // and no errors
  size_t warnings = 0;
  size_t clean = 0;
  size_t failed = 0;
  size_t known = 0;
  size_t fixed = 0;
  double seconds = 0;
  bool interrupted = false;
  std::vector<std::string> warnings_said;  // of the run itself (a sitemap cut short)

  void Add(const DocumentResult& result);
  // "Checked 50 documents in 1.2 s: 3 with errors (7 errors), 5 with warnings only (12
  // warnings), 42 clean; 1 could not be checked.", then the run's warnings, one per line.
  std::string Text() const;
  nlohmann::json Json() const;
  // 2 when a document could not be checked, else 1 when one has a new ERROR or FATAL
  // finding, else 0.
  int ExitStatus() const;
};

}  // namespace kelvane::check
