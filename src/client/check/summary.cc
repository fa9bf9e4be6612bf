/*
 * Tallies the documents of a run and renders the tally as text, as JSON and as an exit status. Add
 * takes the results one by one; the run's time, interruption, warnings and fixed baseline findings
 * are not set by it, so they have to be filled in before rendering.
 */
#include "check/summary.h"

#include <fmt/format.h>

#include "app/exit_status.h"

namespace kelvane::check {
namespace {

std::string Count(size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

// A failed document counts only in failed, so Add keeps checked equal to the sum of with_errors,
// with_warnings and clean.
void Summary::Add(const DocumentResult& result) {
  if (result.failed) {
    ++failed;
    return;
  }
  ++checked;
  size_t doc_errors = 0;
  size_t doc_warnings = 0;
  for (const Finding& f : result.findings) {
    if (f.known) {
      ++known;
    } else if (f.IsError()) {
      ++doc_errors;
    } else if (f.IsWarning()) {
      ++doc_warnings;
    }
  }
  errors += doc_errors;
  warnings += doc_warnings;
  // A document falls in one class, the worst: 2 errors and 3 warnings make it one with errors,
  // while the 3 still go to warnings.
  if (doc_errors > 0) {
    ++with_errors;
  } else if (doc_warnings > 0) {
    ++with_warnings;
  } else {
    // Also reached with only known findings or notes.
    ++clean;
  }
}

std::string Summary::Text() const {
  std::string text = fmt::format("Checked {} in {:.1f} s{}: {} with errors ({}), {} with warnings only ({}), {} clean",
                                 Count(checked, "document", "documents"), seconds,
                                 interrupted ? " (interrupted)" : "", with_errors, Count(errors, "error", "errors"),
                                 with_warnings, Count(warnings, "warning", "warnings"), clean);
  if (failed > 0) text += fmt::format("; {} could not be checked", failed);
  if (known > 0) text += fmt::format("; {} known from the baseline", Count(known, "finding", "findings"));
  if (fixed > 0) text += fmt::format("; {} of the baseline fixed", Count(fixed, "finding", "findings"));
  text += ".\n";
  for (const std::string& warning : warnings_said) text += warning + "\n";
  return text;
}

nlohmann::json Summary::Json() const {
  nlohmann::json json = {{"checked", checked}, {"withErrors", with_errors}, {"errors", errors},
                         {"withWarningsOnly", with_warnings}, {"warnings", warnings}, {"clean", clean},
                         {"failed", failed}, {"known", known}, {"fixed", fixed}, {"seconds", seconds},
                         {"interrupted", interrupted}};
  json["runWarnings"] = warnings_said;
  return json;
}

int Summary::ExitStatus() const {
  // A document left unchecked outweighs errors found in others.
  if (failed > 0) return app::kExitNotChecked;
  return errors > 0 ? app::kExitFailure : app::kExitSuccess;
}

}  // namespace kelvane::check
