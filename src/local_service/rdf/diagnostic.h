// A finding about an uploaded document, found while reading it (syntax, JSON-LD rules) or
// checking its data. The service turns each into a validation message.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rdf/dataset.h"
#include "rdf/source_range.h"
#include "rdf/term.h"

namespace kelvane::rdf {

enum class Severity { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4, kFatal = 5 };

struct Diagnostic {
  std::string kind;  // a stable identifier such as "jsonld/invalid-id"
  Severity severity = Severity::kError;
  std::string description;
  SourceRange range;  // where in the uploaded document, when known
  std::map<std::string, std::string> metadata;
  std::vector<std::pair<std::string, std::string>> links;  // description, URL

  // What the finding is about, when it is about data rather than syntax: a statement (with
  // where it was stated) or a resource (a subject, in a graph).
  std::optional<Quad> statement;
  std::vector<StatementOffsets> statement_offsets;
  std::optional<Term> resource;
  Term resource_graph;
};

using Diagnostics = std::vector<Diagnostic>;

}  // namespace kelvane::rdf
