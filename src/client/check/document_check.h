// The check of one document, exactly as `validate` checks it alone: read, uploaded to the
// validate endpoint with the run's fields, its messages filtered; then turned into findings
// with their places and source text, the validate report and the JSON form of the messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "check/baseline.h"
#include "check/host_limit.h"
#include "check/inputs.h"
#include "check/result.h"
#include "core/context.h"
#include "document/message_filter.h"
#include "report/text_report.h"

namespace kelvane::check {

// What every document of a run is checked with.
struct CheckOptions {
  std::vector<std::string> in_params;
  std::vector<std::string> services;
  std::string filter;
  bool canonicalize = false;
  bool text_excerpts = false;
  bool want_text_report = false;
  bool want_json_messages = false;
  report::ReportColors colors = report::ReportColors::kPlain;
  const Baseline* baseline = nullptr;  // findings in it are marked known
  KeyedLimiter* hosts = nullptr;       // web inputs are fetched through it, by host
};

// One per worker thread: the compiled filter keeps state while it evaluates.
class DocumentChecker {
 public:
  // Fails as `validate` does on a bad filter expression.
  static Result<DocumentChecker> Create(app::App& app, const CheckOptions& options);

  DocumentResult Check(const Context& ctx, const Input& input);

 private:
  DocumentChecker(app::App& app, const CheckOptions& options) : app_(&app), options_(&options) {}
  Result<> CheckDocument(const Context& ctx, const Input& input, DocumentResult& result);

  app::App* app_;
  const CheckOptions* options_;
  std::optional<document::MessageFilter> filter_;
};

// The lines of a document, found as far as they are asked for: most findings point near the
// start of a page, so a long page is not split whole. Lines end at "\r?\n", as in the report.
class SourceLines {
 public:
  explicit SourceLines(std::string_view source) : source_(source) {}
  // Line `number` (1-based) without its line break; empty past the last line.
  std::string_view Line(int64_t number);

 private:
  std::string_view source_;
  std::vector<size_t> starts_{0};  // of the lines found so far
  bool complete_ = false;          // every line was found
};

// The finding a kept message gives, placed in the document's `lines`.
Finding FindingOf(const report::Message& message, SourceLines& lines);

}  // namespace kelvane::check
