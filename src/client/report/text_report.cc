#include "report/text_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <google/protobuf/reflection.h>

#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::report {
namespace {

namespace v1 = ::kelvane::api::v1;
using MessageInfo = v1::Shared_MessageInfo;
using MetadataEntry = v1::Shared_MessageInfo_MetadataEntry_DoNotUse;
using internal::MetadataItem;

// The report is built in a string and handed to the stream in pieces of about
// this size, so many small messages cost few writes.
constexpr size_t kChunk = 64 * 1024;
// Bytes shown on each side of the reported columns of the first and last line.
constexpr int64_t kWindow = 128;
// Lines of context shown before and after the range.
constexpr int64_t kContextLines = 2;
// A range over more lines than this is shown as its first and last kContextLines + 1 lines
// with an elision line between them.
constexpr int64_t kMaxWholeRangeLines = 6;
// Every excerpt line starts with this many spaces, the line number right-aligned and a mark:
// "    12 > text" inside the range, "    12 | text" for context.
constexpr size_t kNumberIndent = 4;
constexpr std::string_view kRangeMark = " > ";
constexpr std::string_view kContextMark = " | ";
// Marks a line shown in part, and the lines left out of a long range.
constexpr std::string_view kEllipsis = "...";

// The terminal colours (SGR sequences): bold red for errors, bold magenta for warnings, bold
// cyan for information, bold blue for debugging notes, bold green for the carets.
constexpr std::string_view kReset = "\033[0m";
constexpr std::string_view kErrorColor = "\033[1;31m";
constexpr std::string_view kWarningColor = "\033[1;35m";
constexpr std::string_view kInfoColor = "\033[1;36m";
constexpr std::string_view kDebugColor = "\033[1;34m";
constexpr std::string_view kCaretColor = "\033[1;32m";

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

int Digits(int64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Appends the text of `n` repeated characters.
void AppendN(std::string& out, int64_t n, char c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

// Reads one or more ASCII digits at `i`; values past INT64_MAX saturate there.
bool ParseNumber(std::string_view s, size_t& i, int64_t& value) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const size_t start = i;
  uint64_t acc = 0;
  bool saturated = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    if (saturated) continue;
    if (acc > (kMax - d) / 10) {
      saturated = true;
      acc = kMax;
    } else {
      acc = acc * 10 + d;
    }
  }
  if (i == start) return false;
  value = static_cast<int64_t>(acc);
  return true;
}

// Reads "L<digits>C<digits>" at `i`.
bool ParsePosition(std::string_view s, size_t& i, int64_t& line, int64_t& col) {
  if (i >= s.size() || s[i] != 'L') return false;
  ++i;
  if (!ParseNumber(s, i, line)) return false;
  if (i >= s.size() || s[i] != 'C') return false;
  ++i;
  return ParseNumber(s, i, col);
}

// The offsets that the report uses for `m` (see MsgOffsetStr), without copying.
// An absent scope reads as the default instance, whose variant is not set.
void CollectOffsets(const MessageScope& scope, std::vector<const std::string*>& out) {
  out.clear();
  switch (scope.scope_case()) {
    case MessageScope::kService:
      for (const std::string& s : scope.service().source_offsets()) out.push_back(&s);
      break;
    case MessageScope::kGraphStatement: {
      const auto& gs = scope.graph_statement();
      if (gs.source_offsets_size() == 0) break;
      const auto& first = gs.source_offsets(0);
      if (first.has_o()) {
        out.push_back(&first.o());
      } else if (first.has_p()) {
        out.push_back(&first.p());
      } else if (first.has_s()) {
        out.push_back(&first.s());
      }
      break;
    }
    default:
      break;
  }
}

std::string_view CutAt(std::string_view s, char c) { return s.substr(0, s.find(c)); }

// The colour of a severity word; empty for none (an unspecified or unknown severity).
std::string_view SeverityColor(int value) {
  switch (value) {
    case v1::Shared_MessageInfo_SeverityEnum_Value_FATAL:
    case v1::Shared_MessageInfo_SeverityEnum_Value_ERROR:
      return kErrorColor;
    case v1::Shared_MessageInfo_SeverityEnum_Value_WARNING:
      return kWarningColor;
    case v1::Shared_MessageInfo_SeverityEnum_Value_INFO:
      return kInfoColor;
    case v1::Shared_MessageInfo_SeverityEnum_Value_DEBUG:
      return kDebugColor;
    default:
      return {};
  }
}

void AppendSeverity(std::string& out, int value, ReportColors colors) {
  const std::string_view color = colors == ReportColors::kTerminal ? SeverityColor(value) : std::string_view();
  out += color;
  if (v1::Shared_MessageInfo_SeverityEnum_Value_IsValid(value)) {
    out += v1::Shared_MessageInfo_SeverityEnum_Value_Name(static_cast<v1::Shared_MessageInfo_SeverityEnum_Value>(value));
  } else {
    AppendInt(out, value);
  }
  if (!color.empty()) out += kReset;
}

// `n` carets, green on a terminal.
void AppendCarets(std::string& out, int64_t n, ReportColors colors) {
  if (colors == ReportColors::kTerminal) out += kCaretColor;
  AppendN(out, n, '^');
  if (colors == ReportColors::kTerminal) out += kReset;
}

// The header position of the first offset: cut at ";" and ":", every "C" made
// ":", one leading "L" dropped (L4C17:L4C27 gives 4:17).
void AppendHeaderPosition(std::string& out, std::string_view offset) {
  std::string_view s = CutAt(CutAt(offset, ';'), ':');
  if (!s.empty() && s.front() == 'L') s.remove_prefix(1);
  for (char c : s) out += c == 'C' ? ':' : c;
}

// The part of a first or last range line that is shown: bytes [begin, end) of the line, with
// "..." before it when the line starts earlier and after it when the line goes on.
struct ShownWindow {
  int64_t begin = 0;
  int64_t end = 0;
  bool cut_left = false;
  bool cut_right = false;

  int64_t size() const { return end - begin; }
  // Columns taken before the window's first byte: the width of the left "...".
  int64_t lead() const { return cut_left ? static_cast<int64_t>(kEllipsis.size()) : 0; }
  // The column `col` of the line as an offset into the window, kept within it.
  int64_t Offset(int64_t col) const { return std::clamp<int64_t>(col - begin, 0, size()); }
};

// Shows the line from kWindow bytes before `from` (the start column on the range's first line,
// else 0) to kWindow bytes after `to` (the end column on its last line, else the line's end).
// A window that would start past the line's end, or after it ends, is shown empty (with its
// marks); the bounds never leave the line.
ShownWindow WindowOf(int64_t line_size, int64_t from, int64_t to) {
  ShownWindow w;
  w.end = line_size;
  if (from > kWindow) {
    w.begin = from - kWindow;
    w.cut_left = true;
  }
  if (line_size - to > kWindow) {
    w.end = to + kWindow;
    w.cut_right = true;
  }
  w.begin = std::min(w.begin, line_size);
  w.end = std::clamp(w.end, w.begin, line_size);
  return w;
}

// One shown line of an excerpt (`index` is 0-based), with its caret line when it is the first
// or the last line of `range`. All numbers are within +-2^62 (see AppendSourceExcerpt), so no
// sum or difference below overflows.
void AppendExcerptLine(std::string& out, std::string_view line, int64_t index, int number_width,
                       const OffsetRange& range, ReportColors colors) {
  const bool in_range = range.start_line <= index && index <= range.end_line;
  out.append(kNumberIndent, ' ');
  AppendN(out, number_width - Digits(index + 1), ' ');
  AppendInt(out, index + 1);
  out += in_range ? kRangeMark : kContextMark;

  const bool first = in_range && index == range.start_line;
  const bool last = in_range && index == range.end_line;
  if (!first && !last) {  // context and inner lines are shown whole
    out += line;
    out += '\n';
    return;
  }

  const auto line_size = static_cast<int64_t>(line.size());
  const ShownWindow window = WindowOf(line_size, first ? range.start_col : 0, last ? range.end_col : line_size);
  if (window.cut_left) out += kEllipsis;
  out += line.substr(static_cast<size_t>(window.begin), static_cast<size_t>(window.size()));
  if (window.cut_right) out += kEllipsis;
  out += '\n';

  // Caret lines start under the line's text, past the indent, the number and the mark.
  const auto indent = [&] { out.append(kNumberIndent + static_cast<size_t>(number_width) + kRangeMark.size(), ' '); };
  if (first && last) {
    const int64_t caret_from = window.Offset(range.start_col);
    const int64_t caret_to = window.Offset(range.end_col);
    indent();
    AppendN(out, caret_from + window.lead(), ' ');
    AppendCarets(out, caret_to > caret_from ? caret_to - caret_from : 1, colors);
    out += '\n';
  } else if (first) {
    indent();
    AppendN(out, window.Offset(range.start_col) + window.lead(), ' ');
    AppendCarets(out, 1, colors);
    out += '\n';
  } else if (range.end_col > 0) {  // the last line of a range over several lines; its window starts at byte 0
    const int64_t carets = std::clamp<int64_t>(range.end_col, 0, window.size());
    if (carets > 0) {
      indent();
      AppendCarets(out, carets, colors);
      out += '\n';
    }
  }
}

// "@@@ name:4:17", the severity and kind, and the description after an empty line.
void AppendHeading(std::string& buf, std::string_view source_name, const std::vector<const std::string*>& offsets,
                   ReportColors colors, const MessageInfo& info) {
  buf += "@@@ ";
  buf += source_name;
  if (!offsets.empty()) {
    buf += ':';
    AppendHeaderPosition(buf, *offsets.front());
  }
  buf += '\n';

  AppendSeverity(buf, static_cast<int>(info.severity()), colors);
  buf += ' ';
  buf += info.kind();
  buf += '\n';

  if (!info.description().empty()) {
    buf += '\n';
    buf += info.description();
    buf += '\n';
  }
}

// The metadata of `info` sorted by key, into `out`. The entries are read as the list they are
// held in (as decoded, or as the map last left them) rather than through the map, which would
// be built for this one look; of entries with the same key, which a map does not hold, the
// last counts, as it would in the map.
void SortedMetadata(const MessageInfo& info, std::unique_ptr<::google::protobuf::Message>& scratch,
                    std::vector<MetadataItem>& out) {
  out.clear();
  static const ::google::protobuf::FieldDescriptor* const field = MessageInfo::descriptor()->FindFieldByName("metadata");
  const auto entries = info.GetReflection()->GetRepeatedFieldRef<::google::protobuf::Message>(info, field);
  if (entries.empty()) return;
  if (scratch == nullptr) scratch.reset(entries.NewMessage());
  for (int i = 0, n = entries.size(); i < n; ++i) {
    const auto& entry = static_cast<const MetadataEntry&>(entries.Get(i, scratch.get()));
    out.push_back({&entry.key(), &entry.value(), i});
  }
  std::sort(out.begin(), out.end(), [](const MetadataItem& x, const MetadataItem& y) {
    const int c = x.key->compare(*y.key);
    return c != 0 ? c < 0 : x.index < y.index;
  });
  const auto last_of_key = [&](size_t i) { return i + 1 == out.size() || *out[i + 1].key != *out[i].key; };
  size_t kept = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (last_of_key(i)) out[kept++] = out[i];
  }
  out.resize(kept);
}

// The "* " items after an empty line: metadata sorted by key, the source offsets, the links.
void AppendItems(std::string& buf, const std::vector<MetadataItem>& metadata,
                 const std::vector<const std::string*>& offsets, const MessageInfo& info) {
  bool items = false;
  if (!metadata.empty()) {
    // The service's metadata is an unordered map: print it sorted by key.
    for (const MetadataItem& item : metadata) {
      buf += "\n* ";
      buf += *item.key;
      buf += ": ";
      buf += *item.value;
    }
    items = true;
  }
  if (!offsets.empty()) {
    buf += "\n* sourceOffsets:";
    for (const std::string* o : offsets) {
      buf += ' ';
      buf += CutAt(*o, ';');
    }
    items = true;
  }
  for (const auto& link : info.links()) {
    buf += "\n* [";
    buf += link.description();
    buf += "]: ";
    buf += link.url();
    items = true;
  }
  if (items) buf += '\n';
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view source) {
  std::vector<std::string_view> lines;
  if (source.empty()) return lines;
  lines.reserve(static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 1);
  const char* data = source.data();
  const size_t size = source.size();
  size_t pos = 0;
  for (;;) {
    const void* p = std::memchr(data + pos, '\n', size - pos);
    if (p == nullptr) {
      lines.emplace_back(data + pos, size - pos);
      return lines;
    }
    const size_t nl = static_cast<size_t>(static_cast<const char*>(p) - data);
    size_t end = nl;
    if (end > pos && data[end - 1] == '\r') --end;
    lines.emplace_back(data + pos, end - pos);
    pos = nl + 1;
  }
}

std::vector<std::string> MsgOffsetStr(const MessageScope& scope) {
  std::vector<const std::string*> refs;
  CollectOffsets(scope, refs);
  std::vector<std::string> out;
  out.reserve(refs.size());
  for (const std::string* r : refs) out.push_back(*r);
  return out;
}

bool ParseOffsetRange(std::string_view offset, OffsetRange& range) {
  size_t i = 0;
  OffsetRange r{};
  if (!ParsePosition(offset, i, r.start_line, r.start_col)) return false;
  if (i >= offset.size() || offset[i] != ':') return false;
  ++i;
  if (!ParsePosition(offset, i, r.end_line, r.end_col)) return false;
  range = r;
  return true;
}

namespace {

// AppendSourceExcerpt in the given colours.
void AppendExcerpt(std::string& out, std::span<const std::string_view> lines, int64_t start_line,
                   int64_t start_col, int64_t end_line, int64_t end_col, ReportColors colors) {
  // Clamping to +-2^62 changes no outcome (no line is that long, no source has
  // that many lines) and keeps every sum and difference below in range.
  static constexpr int64_t kLimit = int64_t{1} << 62;
  const auto limit = [](int64_t v) { return std::clamp(v, -kLimit, kLimit); };
  OffsetRange range{limit(start_line), limit(start_col), limit(end_line), limit(end_col)};

  const auto line_count = static_cast<int64_t>(lines.size());
  if (range.start_line < 0 || range.start_line >= line_count) return;
  if (range.end_line >= line_count) {
    range.end_line = line_count - 1;
    range.end_col = static_cast<int64_t>(lines.back().size());
  }
  const int64_t first_shown = std::max<int64_t>(range.start_line - kContextLines, 0);
  const int64_t last_shown = std::min<int64_t>(range.end_line + kContextLines, line_count - 1);
  const int number_width = Digits(std::max<int64_t>(last_shown + 1, 1));

  const auto block = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, line_count - 1);
    for (int64_t index = from; index <= to; ++index) {
      AppendExcerptLine(out, lines[static_cast<size_t>(index)], index, number_width, range, colors);
    }
  };
  if (range.end_line - range.start_line + 1 > kMaxWholeRangeLines) {
    block(first_shown, range.start_line + kContextLines);
    out.append(kNumberIndent + static_cast<size_t>(number_width), ' ');  // where the marks stand
    out += kEllipsis;
    out += '\n';
    block(range.end_line - kContextLines, last_shown);
  } else {
    block(first_shown, last_shown);
  }
}

}  // namespace

void AppendSourceExcerpt(std::string& out, std::span<const std::string_view> lines, int64_t start_line,
                         int64_t start_col, int64_t end_line, int64_t end_col) {
  AppendExcerpt(out, lines, start_line, start_col, end_line, end_col, ReportColors::kPlain);
}

void WriteSourceExcerpt(OutputStream& out, std::span<const std::string_view> lines, int64_t start_line,
                        int64_t start_col, int64_t end_line, int64_t end_col) {
  std::string buf;
  AppendSourceExcerpt(buf, lines, start_line, start_col, end_line, end_col);
  if (!buf.empty()) (void)out.Write(buf);
}

TextReportWriter::TextReportWriter(std::string_view source_name, bool show_excerpts, std::string_view source,
                                   ReportColors colors)
    : source_name_(source_name), colors_(colors), show_excerpts_(show_excerpts) {
  // Lines are needed only for excerpts; the source is split once per report.
  if (show_excerpts) lines_ = SplitLines(source);
}

TextReportWriter::~TextReportWriter() = default;

void TextReportWriter::Append(std::string& buf, const Message& m) {
  if (!m.has_info()) return;
  if (printed_) buf += '\n';
  printed_ = true;
  CollectOffsets(m.scope(), offsets_);
  AppendHeading(buf, source_name_, offsets_, colors_, m.info());
  SortedMetadata(m.info(), entry_scratch_, metadata_);
  AppendItems(buf, metadata_, offsets_, m.info());

  OffsetRange range;
  if (show_excerpts_ && !offsets_.empty() && !lines_.empty() && ParseOffsetRange(*offsets_.front(), range)) {
    buf += '\n';
    AppendExcerpt(buf, lines_, range.start_line - 1, range.start_col - 1, range.end_line - 1, range.end_col - 1,
                  colors_);
  }
}

Result<> WriteMessagesText(OutputStream& out, std::string_view source_name, bool show_excerpts,
                           const MessageList& messages, std::string_view source, ReportColors colors) {
  std::string buf;
  buf.reserve(kChunk + kChunk / 4);
  const auto flush = [&] {
    if (!buf.empty()) (void)out.Write(buf);  // write errors are ignored
    buf.clear();
  };
  TextReportWriter writer(source_name, show_excerpts, source, colors);
  for (const Message& m : messages) {
    writer.Append(buf, m);
    if (buf.size() >= kChunk) flush();
  }
  flush();
  return {};
}

}  // namespace kelvane::report
