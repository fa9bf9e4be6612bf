// The output formats of a run: each takes the documents in input order as they are done and
// the summary at the end. text and json are written as the documents come; sarif and github
// too; junit, whose suite names its totals first, at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "check/result.h"
#include "check/summary.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::check {

class Format {
 public:
  virtual ~Format() = default;
  virtual Result<> Begin() { return {}; }
  virtual Result<> Document(const DocumentResult& result) = 0;
  virtual Result<> End(const Summary& summary) = 0;
};

struct FormatSetup {
  OutputStream* out = nullptr;      // the output target
  OutputStream* errors = nullptr;   // standard error: the errors of documents in text output
  std::string version;              // of the program (SARIF's driver)
  std::string working_directory;    // SARIF locations of files are relative to it
  bool baseline = false;            // a baseline is in use
};

// The names of --out-type: "text", "json", "sarif", "junit" and "github".
bool IsFormatName(std::string_view name);
// The format of such a name.
std::unique_ptr<Format> NewFormat(std::string_view name, const FormatSetup& setup);
// Whether the summary goes to standard error (every format but text).
inline bool SummaryOnStderr(std::string_view name) { return name != "text"; }

// The formats other than text and json, each in its own file.
std::unique_ptr<Format> NewSarifFormat(const FormatSetup& setup);
std::unique_ptr<Format> NewJunitFormat(const FormatSetup& setup);
std::unique_ptr<Format> NewGithubFormat(const FormatSetup& setup);

// `text` with `prefix` before every line.
std::string IndentLines(std::string_view text, std::string_view prefix);
// A file input as a relative URI reference from `working_directory` (percent-encoded), or a
// file: URI when it lies outside; a web input as it is.
std::string ArtifactUri(const DocumentResult& result, const std::string& working_directory);

}  // namespace kelvane::check
