// The validation text report with source excerpts.
//
// WriteMessagesText renders the messages of a Document_Validate_Response as the
// human-readable report of `validate`: one block per message that has `info`,
// opened by an "@@@ name[:line:col]" line, and on request a source excerpt with
// context lines and caret lines under the reported range.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/stream.h"
#include "kelvane/api/v1/document_validate.pb.h"

namespace kelvane::report {

using Message = ::kelvane::api::v1::Document_Validate_Response_Message;
using MessageScope = ::kelvane::api::v1::Document_Validate_Response_Message_MessageScope;
using MessageList = ::google::protobuf::RepeatedPtrField<Message>;

// Splits `source` once into lines at "\r?\n"; the views point into `source`.
// A final line break yields a last, empty line ("a\nb\n" gives a, b and "").
// A lone "\r" stays part of its line. An empty source has no lines at all.
std::vector<std::string_view> SplitLines(std::string_view source);

// The source offsets that the report uses for a message scope, unchanged
// (suffixes after ";" included): all of a service's offsets; of a graph
// statement's first SourceOffset entry its o, else p, else s (one string, or
// none); nothing for a graph resource or an absent scope.
std::vector<std::string> MsgOffsetStr(const MessageScope& scope);

// The numbers of a source offset that begins with a range
// "L<digits>C<digits>:L<digits>C<digits>" (anything may follow), as written
// (1-based). Numbers too large for int64 saturate at INT64_MAX.
struct OffsetRange {
  int64_t start_line, start_col, end_line, end_col;
};
bool ParseOffsetRange(std::string_view offset, OffsetRange& range);

// Writes one excerpt of `lines` for the 0-based range start line/col to end
// line/col (end exclusive). Any int64 values are accepted; out-of-range and
// inconsistent values render something sane and never read out of bounds.
void WriteSourceExcerpt(OutputStream& out, std::span<const std::string_view> lines, int64_t start_line,
                        int64_t start_col, int64_t end_line, int64_t end_col);
// The same, appending to a string.
void AppendSourceExcerpt(std::string& out, std::span<const std::string_view> lines, int64_t start_line,
                         int64_t start_col, int64_t end_line, int64_t end_col);

// How the report looks: plain text, or coloured for a terminal as compilers colour their
// diagnostics (the severity word by severity, the carets green), with ANSI escape sequences.
enum class ReportColors { kPlain, kTerminal };

// The report built one message at a time, for messages that are not all held at once.
namespace internal {
// A metadata entry of the message being reported, and its place in the message's list.
struct MetadataItem {
  const std::string* key;
  const std::string* value;
  int index;
};
}  // namespace internal

class TextReportWriter {
 public:
  // `source` is the document reported on, read for excerpts only. Both views must outlive
  // the writer.
  TextReportWriter(std::string_view source_name, bool show_excerpts, std::string_view source,
                   ReportColors colors = ReportColors::kPlain);
  ~TextReportWriter();
  TextReportWriter(const TextReportWriter&) = delete;
  TextReportWriter& operator=(const TextReportWriter&) = delete;

  // Appends the block of `message` to `out`: nothing for a message without info, and an empty
  // line before every block but the first this writer appended.
  void Append(std::string& out, const Message& message);

 private:
  std::string_view source_name_;
  ReportColors colors_;
  bool show_excerpts_;
  bool printed_ = false;
  std::vector<std::string_view> lines_;  // of the source, when excerpts are shown
  // Reused from one message to the next.
  std::vector<const std::string*> offsets_;
  std::vector<internal::MetadataItem> metadata_;
  std::unique_ptr<::google::protobuf::Message> entry_scratch_;  // unused for generated messages
};

// Writes the report for `messages` to `out`. The output is built in chunks and
// written in few large writes. Never fails: write errors are ignored and the
// rest of the report is still attempted.
Result<> WriteMessagesText(OutputStream& out, std::string_view source_name, bool show_excerpts,
                           const MessageList& messages, std::string_view source,
                           ReportColors colors = ReportColors::kPlain);

}  // namespace kelvane::report
