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

// The finding a kept message gives, placed in `lines` (the document split into lines).
Finding FindingOf(const report::Message& message, std::span<const std::string_view> lines);

}  // namespace kelvane::check
