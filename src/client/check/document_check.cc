#include "check/document_check.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/strings.h"
#include "app/exchange.h"
#include "core/utf8.h"
#include "document/upload.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/json_decode.h"
#include "protojson/json_output.h"

namespace kelvane::check {
namespace {

using api::v1::Document_Validate_Response;

// The source text kept for a finding: at most this many bytes.
constexpr size_t kMaxSourceText = 256;

// "L12C5" at the start of `s`: its numbers, and how many bytes it took.
bool ParsePosition(std::string_view s, int64_t& line, int64_t& column, size_t& used) {
  if (!s.starts_with('L')) return false;
  const char* const begin = s.data();
  const char* end = begin + s.size();
  auto l = std::from_chars(begin + 1, end, line);
  if (l.ec != std::errc() || l.ptr == begin + 1 || l.ptr == end || *l.ptr != 'C') return false;
  auto c = std::from_chars(l.ptr + 1, end, column);
  if (c.ec != std::errc() || c.ptr == l.ptr + 1) return false;
  used = static_cast<size_t>(c.ptr - begin);
  return line > 0 && column > 0;
}

// The region an offset names: "L1C2", "L1C2:L3C4", either with a ";" suffix.
std::optional<Region> ParseRegion(std::string_view offset) {
  offset = offset.substr(0, offset.find(';'));
  Region r;
  size_t used = 0;
  if (!ParsePosition(offset, r.line, r.column, used)) return std::nullopt;
  r.end_line = r.line;
  r.end_column = r.column;
  offset.remove_prefix(used);
  if (offset.starts_with(':')) {
    size_t end_used = 0;
    Region end;
    if (ParsePosition(offset.substr(1), end.line, end.column, end_used)) {
      r.end_line = end.line;
      r.end_column = end.column;
    }
  }
  return r;
}

// The code-point column of byte column `column` (1-based) of `line`; past its end, one per byte.
int64_t CharColumn(std::string_view line, int64_t column) {
  const size_t bytes = static_cast<size_t>(column - 1);
  if (bytes > line.size()) return CodePointCount(line) + 1 + static_cast<int64_t>(bytes - line.size());
  int64_t chars = 1;
  for (size_t at = 0; at < bytes;) {
    uint32_t cp = 0;
    const size_t n = DecodeUtf8(line.substr(at), &cp);
    at += n == 0 ? 1 : n;  // an invalid byte counts as one character
    ++chars;
  }
  return chars;
}

// The document's text in `r`: the range, or from a lone position to the end of its line; cut
// at the end of the first line and at kMaxSourceText bytes.
std::string SourceTextAt(SourceLines& lines, const Region& r) {
  const std::string_view line = lines.Line(r.line);
  const size_t from = std::min(static_cast<size_t>(r.column - 1), line.size());
  size_t to = line.size();
  if (r.end_line == r.line && r.end_column > r.column) to = std::min(static_cast<size_t>(r.end_column - 1), to);
  return std::string(line.substr(from, std::min(to - from, kMaxSourceText)));
}

std::string SubjectOf(const report::Message& message) {
  const auto& metadata = message.info().metadata();
  if (auto it = metadata.find("property"); it != metadata.end()) return it->second;
  if (message.scope().has_graph_statement() && !message.scope().graph_statement().p().iri().empty())
    return message.scope().graph_statement().p().iri();
  return {};
}

// The message in the JSON output form, one object without a final line break, with the place
// of its first offset in whole numbers added at its end, and "known" when a baseline is used.
std::string MessageJson(const report::Message& message, const std::optional<Region>& region,
                        std::optional<bool> known) {
  std::string text;
  StringOutput out(text);
  (void)protojson::WriteJsonOutputForm(out, message);  // a generated message always maps to JSON
  while (text.ends_with('\n')) text.pop_back();
  std::string added;
  if (region)
    added = fmt::format("\t\"line\": {},\n\t\"column\": {},\n\t\"endLine\": {},\n\t\"endColumn\": {}", region->line,
                        region->column, region->end_line, region->end_column);
  if (known) added += fmt::format("{}\t\"known\": {}", added.empty() ? "" : ",\n", *known);
  if (added.empty()) return text;
  if (text == "{}") return "{\n" + added + "\n}";
  // "{\n\t...\n}": the last member gets a comma, the added ones follow it.
  const std::string_view members = std::string_view(text).substr(0, text.size() - 2);
  return fmt::format("{},\n{}\n}}", members, added);
}

}  // namespace

std::string_view SourceLines::Line(int64_t number) {
  if (number < 1) return {};
  while (!complete_ && starts_.size() < static_cast<uint64_t>(number)) {
    const size_t end = source_.find('\n', starts_.back());
    if (end == std::string_view::npos) {
      complete_ = true;
    } else {
      starts_.push_back(end + 1);
    }
  }
  // An empty source has no lines; a final line break gives a last, empty one.
  if (source_.empty() || starts_.size() < static_cast<uint64_t>(number)) return {};
  const size_t start = starts_[static_cast<size_t>(number - 1)];
  size_t end = std::min(source_.find('\n', start), source_.size());
  if (end > start && end < source_.size() && source_[end - 1] == '\r') --end;
  return source_.substr(start, end - start);
}

Finding FindingOf(const report::Message& message, SourceLines& lines) {
  const auto& info = message.info();
  Finding f{.code = info.kind(),
            .severity = static_cast<int>(info.severity()),
            .text = info.description().empty() ? info.kind() : info.description(),
            .subject = SubjectOf(message)};
  if (!info.links().empty()) f.help_uri = info.links(0).url();
  const std::vector<std::string> offsets = report::MsgOffsetStr(message.scope());
  if (!offsets.empty()) f.region = ParseRegion(offsets.front());
  if (f.region) {
    f.region->char_column = CharColumn(lines.Line(f.region->line), f.region->column);
    f.region->char_end_column = CharColumn(lines.Line(f.region->end_line), f.region->end_column);
    f.source_text = SourceTextAt(lines, *f.region);
  }
  return f;
}

Result<DocumentChecker> DocumentChecker::Create(app::App& app, const CheckOptions& options) {
  DocumentChecker checker(app, options);
  if (!options.filter.empty()) {
    auto compiled = document::MessageFilter::Compile(options.filter);
    if (!compiled) return std::unexpected(compiled.error());
    checker.filter_.emplace(std::move(*compiled));
  }
  return checker;
}

DocumentResult DocumentChecker::Check(const Context& ctx, const Input& input) {
  DocumentResult result{.input = input.name, .web = input.web};
  if (input.error) {
    result.failed = true;
    result.error = *input.error;
  } else if (auto checked = CheckDocument(ctx, input, result); !checked) {
    result.failed = true;
    result.error = checked.error().message();
    result.findings.clear();
    result.text_report.clear();
    result.messages.clear();
  }
  return result;
}

Result<> DocumentChecker::CheckDocument(const Context& ctx, const Input& input, DocumentResult& result) {
  const CheckOptions& o = *options_;
  document::InputOutputFlags io{.in = input.name, .in_params = o.in_params};
  const std::string host = input.web && o.hosts != nullptr ? HostOf(input.name) : std::string();
  if (!host.empty()) o.hosts->Acquire(host);
  auto source = document::ReadInput(*app_, ctx, io);
  if (!host.empty()) o.hosts->Release(host);
  if (!source) return std::unexpected(source.error());

  document::ProcessingFlags processing;  // offsets always captured: the findings are placed by them
  processing.canonicalize = o.canonicalize;
  document::FormFields fields = processing.Fields(io);
  for (const std::string& service : o.services) fields.emplace_back("services", service);
  auto response =
      document::Upload(*app_, ctx, "/v1/document.validate", io.in, *source, fields, app::kCommandFailureTexts);
  if (!response) return std::unexpected(response.error());

  // The answer is always read as JSON, whatever its content type says.
  auto body = ReadAllPadded((*response)->Body(), protojson::kDecodeTailRoom);
  (*response)->Close();
  if (!body) return Fail(body.error().Wrap("response"));
  Document_Validate_Response answer;
  if (auto d = protojson::DecodeJsonBuffer(*body, answer); !d) return Fail(d.error().Wrap("response"));
  std::string().swap(*body);
  document::MessageSieve sieve(filter_ ? &*filter_ : nullptr);
  document::SieveMessages(sieve, answer);
  if (sieve.error()) return std::unexpected(*sieve.error());

  SourceLines lines(*source);
  report::TextReportWriter writer(result.input, o.text_excerpts, *source, o.colors);
  for (const report::Message& message : answer.data()) {
    std::optional<Region> region;
    if (message.has_info()) {
      Finding finding = FindingOf(message, lines);
      finding.known = o.baseline != nullptr && o.baseline->Contains(result.input, finding);
      region = finding.region;
      if (o.want_text_report && !finding.known) writer.Append(result.text_report, message);
      result.findings.push_back(std::move(finding));
    }
    if (o.want_json_messages) {
      std::optional<bool> known;
      if (message.has_info() && o.baseline != nullptr) known = result.findings.back().known;
      result.messages.push_back(MessageJson(message, region, known));
    }
  }
  return {};
}

}  // namespace kelvane::check
