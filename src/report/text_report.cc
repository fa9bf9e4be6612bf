#include "report/text_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::report {
namespace {

namespace v1 = ::kelvane::api::v1;

// The report is built in a string and handed to the stream in pieces of about
// this size, so many small messages cost few writes.
constexpr size_t kChunk = 64 * 1024;
// Bytes shown on each side of the reported columns of the first and last line.
constexpr int64_t kWindow = 128;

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

void AppendSeverity(std::string& out, int value) {
  if (v1::Shared_MessageInfo_SeverityEnum_Value_IsValid(value)) {
    out += v1::Shared_MessageInfo_SeverityEnum_Value_Name(static_cast<v1::Shared_MessageInfo_SeverityEnum_Value>(value));
  } else {
    AppendInt(out, value);
  }
}

// The header position of the first offset: cut at ";" and ":", every "C" made
// ":", one leading "L" dropped (L4C17:L4C27 gives 4:17).
void AppendHeaderPosition(std::string& out, std::string_view offset) {
  std::string_view s = CutAt(CutAt(offset, ';'), ':');
  if (!s.empty() && s.front() == 'L') s.remove_prefix(1);
  for (char c : s) out += c == 'C' ? ':' : c;
}

// One shown line of an excerpt, with its caret line when it is the first or
// the last line of the range. All numbers are within +-2^62 (see the caller),
// so no sum or difference below overflows.
void AppendExcerptLine(std::string& out, std::string_view line, int64_t j, int width, int64_t s, int64_t sc,
                       int64_t e, int64_t ec) {
  const bool in_range = s <= j && j <= e;
  out.append(4, ' ');
  AppendN(out, width - Digits(j + 1), ' ');
  AppendInt(out, j + 1);
  out += in_range ? " > " : " | ";

  const bool first = in_range && j == s;
  const bool last = in_range && j == e;
  if (!first && !last) {  // context and inner lines are shown whole
    out += line;
    out += '\n';
    return;
  }

  const int64_t len = static_cast<int64_t>(line.size());
  const int64_t g = first ? sc : 0;
  int64_t t = 0;
  bool left_mark = false;
  if (g > kWindow) {
    t = g - kWindow;
    left_mark = true;
  }
  const int64_t h = last ? ec : len;
  int64_t end = len;
  bool right_mark = false;
  if (len - h > kWindow) {
    end = h + kWindow;
    right_mark = true;
  }
  // A window that would start past the line's end, or after it ends, is shown
  // empty (with its marks); the bounds never leave the line.
  t = std::min(t, len);
  end = std::clamp(end, t, len);
  const int64_t v = end - t;
  const int64_t k = left_mark ? 3 : 0;

  if (left_mark) out += "...";
  out += line.substr(static_cast<size_t>(t), static_cast<size_t>(v));
  if (right_mark) out += "...";
  out += '\n';

  const auto pad = [&] { out.append(static_cast<size_t>(width) + 7, ' '); };
  if (first && last) {
    const int64_t m = std::clamp<int64_t>(sc - t, 0, v);
    const int64_t n = std::clamp<int64_t>(ec - t, 0, v);
    pad();
    AppendN(out, m + k, ' ');
    AppendN(out, n > m ? n - m : 1, '^');
    out += '\n';
  } else if (first) {
    const int64_t m = std::clamp<int64_t>(sc - t, 0, v);
    pad();
    AppendN(out, m + k, ' ');
    out += "^\n";
  } else if (ec > 0) {  // the last line of a range over several lines; its window starts at byte 0
    const int64_t c = std::clamp<int64_t>(ec, 0, v);
    if (c > 0) {
      pad();
      AppendN(out, c, '^');
      out += '\n';
    }
  }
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

void AppendSourceExcerpt(std::string& out, std::span<const std::string_view> lines, int64_t s, int64_t sc, int64_t e,
                         int64_t ec) {
  // Clamping to +-2^62 changes no outcome (no line is that long, no source has
  // that many lines) and keeps every sum and difference below in range.
  constexpr int64_t kLimit = int64_t{1} << 62;
  s = std::clamp(s, -kLimit, kLimit);
  sc = std::clamp(sc, -kLimit, kLimit);
  e = std::clamp(e, -kLimit, kLimit);
  ec = std::clamp(ec, -kLimit, kLimit);

  const int64_t n = static_cast<int64_t>(lines.size());
  if (s < 0 || s >= n) return;
  if (e >= n) {
    e = n - 1;
    ec = static_cast<int64_t>(lines.back().size());
  }
  const int64_t a = std::max<int64_t>(s - 2, 0);
  const int64_t z = std::min<int64_t>(e + 2, n - 1);
  const int width = Digits(std::max<int64_t>(z + 1, 1));

  const auto block = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, n - 1);
    for (int64_t j = from; j <= to; ++j) {
      AppendExcerptLine(out, lines[static_cast<size_t>(j)], j, width, s, sc, e, ec);
    }
  };
  if (e - s + 1 > 6) {
    block(a, s + 2);
    out.append(static_cast<size_t>(width) + 1, ' ');
    out += "   ...\n";
    block(e - 2, z);
  } else {
    block(a, z);
  }
}

void WriteSourceExcerpt(OutputStream& out, std::span<const std::string_view> lines, int64_t start_line,
                        int64_t start_col, int64_t end_line, int64_t end_col) {
  std::string buf;
  AppendSourceExcerpt(buf, lines, start_line, start_col, end_line, end_col);
  if (!buf.empty()) (void)out.Write(buf);
}

Result<> WriteMessagesText(OutputStream& out, std::string_view source_name, bool show_excerpts,
                           const MessageList& messages, std::string_view source) {
  // Lines are needed only for excerpts; the source is split once per report.
  std::vector<std::string_view> lines;
  if (show_excerpts) lines = SplitLines(source);

  std::string buf;
  buf.reserve(kChunk + kChunk / 4);
  const auto flush = [&] {
    if (!buf.empty()) (void)out.Write(buf);  // write errors are ignored
    buf.clear();
  };

  std::vector<const std::string*> offsets;
  using MetaEntry = ::google::protobuf::Map<std::string, std::string>::value_type;
  std::vector<const MetaEntry*> metadata;
  bool printed = false;

  for (const Message& m : messages) {
    if (!m.has_info()) continue;
    if (printed) buf += '\n';
    printed = true;
    const auto& info = m.info();
    CollectOffsets(m.scope(), offsets);

    buf += "@@@ ";
    buf += source_name;
    if (!offsets.empty()) {
      buf += ':';
      AppendHeaderPosition(buf, *offsets.front());
    }
    buf += '\n';

    AppendSeverity(buf, static_cast<int>(info.severity()));
    buf += ' ';
    buf += info.kind();
    buf += '\n';

    if (!info.description().empty()) {
      buf += '\n';
      buf += info.description();
      buf += '\n';
    }

    bool items = false;
    if (!info.metadata().empty()) {
      // The service's metadata is an unordered map: print it sorted by key.
      metadata.clear();
      for (const auto& entry : info.metadata()) metadata.push_back(&entry);
      std::sort(metadata.begin(), metadata.end(), [](const MetaEntry* x, const MetaEntry* y) { return x->first < y->first; });
      for (const MetaEntry* entry : metadata) {
        buf += "\n* ";
        buf += entry->first;
        buf += ": ";
        buf += entry->second;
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

    OffsetRange r;
    if (show_excerpts && !offsets.empty() && !lines.empty() && ParseOffsetRange(*offsets.front(), r)) {
      buf += '\n';
      AppendSourceExcerpt(buf, lines, r.start_line - 1, r.start_col - 1, r.end_line - 1, r.end_col - 1);
    }

    if (buf.size() >= kChunk) flush();
  }
  flush();
  return {};
}

}  // namespace kelvane::report
