// A message of the checks, in the service's message form: kind, severity, description,
// metadata, links and the place in the document it is about.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "vocab/input.h"

namespace kelvane::vocab {

// The numbers are those of the service's severity enumeration.
enum class Severity { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4, kFatal = 5 };

struct Link {
  std::string description;
  std::string url;
};

struct Finding {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  enum class Part { kNone, kSubject, kPredicate, kObject };

  std::string kind;
  Severity severity = Severity::kError;
  std::string description;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::vector<Link> links;
  Span span;
  std::string service;        // set for the messages of a service ("service/google-seo-hints")
  size_t node = kNone;        // index into Input::nodes
  size_t origin = kNone;      // Statement::origin or TypeUse::origin, when about one statement
  Part part = Part::kNone;    // which part of that statement `span` covers
};

}  // namespace kelvane::vocab
