#include "rdf/nquads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/byte_words.h"
#include "core/hash.h"

namespace kelvane::rdf {
namespace {

// Bytes a literal cannot hold as they are: quote, backslash and the control characters.
constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table[0x7f] = true;
  return table;
}();

// The most bytes a term's text can take: a literal's bytes each escaped as "\u00XX" at worst.
size_t MaxTermSize(const TermView& t) {
  switch (t.kind) {
    case TermKind::kIri:
    case TermKind::kBlank: return t.value.size() + 2;
    case TermKind::kLiteral: return 6 * t.value.size() + 2 + std::max(t.language.size() + 1, t.datatype.size() + 4);
    case TermKind::kDefaultGraph: break;
  }
  return 0;
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The first byte at or after `at` that needs an escape, or the size of `s`. Eight bytes at a
// time, then byte by byte from the first flagged one.
size_t SkipPlain(std::string_view s, size_t at) {
  namespace bw = byte_words;
  while (at + 8 <= s.size()) {
    const uint64_t v = bw::Load(s.data() + at);
    if (uint64_t special = bw::Equal(v, '"') | bw::Equal(v, '\\') | bw::Equal(v, 0x7f) | bw::Below(v, 0x20)) {
      at += bw::FirstFlagged(special);
      break;
    }
    at += 8;
  }
  while (at < s.size() && !kNeedsEscape[static_cast<unsigned char>(s[at])]) ++at;
  return at;
}

// Runs of plain bytes are copied whole; only the bytes that need it are escaped.
char* PutEscaped(char* p, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t plain = 0;
  for (size_t i = SkipPlain(s, 0); i < s.size(); i = SkipPlain(s, i + 1)) {
    auto u = static_cast<unsigned char>(s[i]);
    p = Put(p, s.substr(plain, i - plain));
    plain = i + 1;
    *p++ = '\\';
    switch (u) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      case '\b': *p++ = 'b'; break;
      case '\f': *p++ = 'f'; break;
      default: {
        const char escape[] = {'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
        p = Put(p, std::string_view(escape, sizeof escape));
      }
    }
  }
  return Put(p, s.substr(plain));
}

char* PutTerm(char* p, const TermView& t) {
  switch (t.kind) {
    case TermKind::kIri:
      *p++ = '<';
      p = Put(p, t.value);
      *p++ = '>';
      break;
    case TermKind::kBlank:
      *p++ = '_';
      *p++ = ':';
      p = Put(p, t.value);
      break;
    case TermKind::kLiteral:
      *p++ = '"';
      p = PutEscaped(p, t.value);
      *p++ = '"';
      if (!t.language.empty()) {
        *p++ = '@';
        p = Put(p, t.language);
      } else if (!SameText(t.datatype, kXsdString)) {
        p = Put(p, "^^<");
        p = Put(p, t.datatype);
        *p++ = '>';
      }
      break;
    case TermKind::kDefaultGraph:
      break;
  }
  return p;
}

// Appends at most `max` bytes that `fill` writes from the pointer it is given (returning the
// end): the string grows once, by its usual geometric steps, and is cut to what was written.
template <typename Fill>
void AppendUpTo(std::string& out, size_t max, Fill fill) {
  const size_t old = out.size();
  out.resize_and_overwrite(old + max, [&](char* data, size_t) { return static_cast<size_t>(fill(data + old) - data); });
}

}  // namespace

void AppendTerm(std::string& out, TermView t) {
  AppendUpTo(out, MaxTermSize(t), [&](char* p) { return PutTerm(p, t); });
}

void AppendQuad(std::string& out, const QuadView& q, bool with_graph) {
  const bool graph = with_graph && !q.g.IsDefaultGraph();
  size_t max = MaxTermSize(q.s) + MaxTermSize(q.p) + MaxTermSize(q.o) + 5;
  if (graph) max += MaxTermSize(q.g) + 1;
  AppendUpTo(out, max, [&](char* p) {
    p = PutTerm(p, q.s);
    *p++ = ' ';
    p = PutTerm(p, q.p);
    *p++ = ' ';
    p = PutTerm(p, q.o);
    if (graph) {
      *p++ = ' ';
      p = PutTerm(p, q.g);
    }
    return Put(p, " .\n");
  });
}

std::string QuadLine(const Quad& q, bool with_graph) {
  std::string out;
  AppendQuad(out, q, with_graph);
  return out;
}

bool WriteNQuads(const Dataset& dataset, bool with_graph, const ByteWriter& write) {
  constexpr size_t kFlushAt = 1 << 16;
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  // Without graph names two statements may now give the same line: the first is kept.
  const bool dedupe = !with_graph && dataset.has_named_graphs();
  internal::PositionIndex triples;
  for (size_t i = 0; i < dataset.size(); ++i) {
    if (dedupe) {
      QuadIds q = dataset.ids(i);
      q.g = kDefaultGraphId;
      uint32_t hash = internal::Fold(StringHash{}(std::string_view(reinterpret_cast<const char*>(&q), sizeof q)));
      auto at = static_cast<uint32_t>(i);
      if (triples.FindOrAdd(hash, at, [&](uint32_t j) {
            QuadIds other = dataset.ids(j);
            return other.s == q.s && other.p == q.p && other.o == q.o;
          }) != at)
        continue;
    }
    AppendQuad(buffer, dataset.quad(i), with_graph);
    if (buffer.size() >= kFlushAt) {
      if (!write(buffer)) return false;
      buffer.clear();
    }
  }
  return buffer.empty() || write(buffer);
}

namespace {

std::string WholeText(const Dataset& dataset, bool with_graph) {
  std::string out;
  WriteNQuads(dataset, with_graph, [&](std::string_view bytes) {
    out.append(bytes);
    return true;
  });
  return out;
}

}  // namespace

std::string WriteNQuads(const Dataset& dataset) { return WholeText(dataset, true); }
std::string WriteNTriples(const Dataset& dataset) { return WholeText(dataset, false); }

namespace {
// Bytes gathered before each write: a streamed export makes one chunk of the answer (and one
// send) of each, so larger pieces mean fewer calls into the HTTP layer and the kernel.
constexpr size_t kStreamFlushAt = 1 << 18;
}  // namespace

NQuadsStreamWriter::NQuadsStreamWriter(bool with_graph, ByteWriter write)
    : with_graph_(with_graph), write_(std::move(write)) {
  buffer_.reserve(kStreamFlushAt + 4096);
}

namespace {

// The hash of a statement by its subject, predicate and graph ids and its object's text.
uint32_t StatementHash(TermId s, TermId p, TermId g, uint32_t object_tag, std::string_view object) {
  uint64_t h = StringHash{}(object) ^ ((uint64_t{s} << 32 | p) * 0x9E3779B97F4A7C15ULL) ^
               ((uint64_t{g} << 32 | object_tag) * 0xE7037ED1A0B428DBULL);
  return internal::Fold(h * 0xBF58476D1CE4E5B9ULL);
}

}  // namespace

void NQuadsStreamWriter::AddTerms(const Term& s, const Term& p, const Term& o, const Term& g,
                                  const StatementOffsets&) {
  if (failed_) return;
  const TermId sid = terms_.Intern(s), pid = terms_.Intern(p), gid = with_graph_ ? terms_.Intern(g) : kDefaultGraphId;
  const uint32_t tag = terms_.Tag(o);
  if (!in_run_ || subjects_[run_].id != sid) StartRun(sid);
  Subject& subject = subjects_[run_];
  auto next = static_cast<uint32_t>(statements_.size());
  internal::PositionIndex& index = subject.indexed ? statement_index_ : run_index_;
  if (index.FindOrAdd(StatementHash(sid, pid, gid, tag, o.value), next, [&](uint32_t i) {
        const QuadIds& q = statements_[i];
        return q.s == sid && q.p == pid && q.g == gid && terms_.Same(q.o, tag, o.value);
      }) != next)
    return;
  statements_.push_back({sid, pid, terms_.Append(o, tag), gid});
  if (!subject.indexed) subject.end = next + 1;
  AppendQuad(buffer_, QuadView{s.View(), p.View(), o.View(), g.View()}, with_graph_);
  Flush();
}

void NQuadsStreamWriter::StartRun(TermId sid) {
  run_index_.Clear();
  in_run_ = true;
  auto next = static_cast<uint32_t>(subjects_.size());
  uint32_t hash = internal::Fold(StringHash{}(std::string_view(reinterpret_cast<const char*>(&sid), sizeof sid)));
  run_ = subject_index_.FindOrAdd(hash, next, [&](uint32_t i) { return subjects_[i].id == sid; });
  auto position = static_cast<uint32_t>(statements_.size());
  if (run_ == next) {
    subjects_.push_back({sid, position, position, false});
    return;
  }
  Subject& subject = subjects_[run_];
  if (subject.indexed) return;
  // Met again: its first run's statements join the document-wide table.
  for (uint32_t i = subject.begin; i < subject.end; ++i) {
    const QuadIds& q = statements_[i];
    TermView o = terms_.Get(q.o);
    statement_index_.FindOrAdd(StatementHash(q.s, q.p, q.g, terms_.TagOf(q.o), o.value), i,
                               [](uint32_t) { return false; });
  }
  subject.indexed = true;
}

void NQuadsStreamWriter::AddScoped(const Term& s, const Term& p, const Term& o, const Term& g,
                                   const StatementOffsets& where, unsigned made) {
  if (failed_) return;
  // Without the graph, a statement whose only made blank node named its graph may equal any.
  if (!with_graph_ && (made & ~unsigned{kMadeGraph}) == 0) return AddTerms(s, p, o, g, where);
  // The line itself is the key: it is written, then taken back if the item had it already.
  size_t start = buffer_.size();
  AppendQuad(buffer_, QuadView{s.View(), p.View(), o.View(), g.View()}, with_graph_);
  std::string_view line(buffer_.data() + start, buffer_.size() - start);
  auto next = static_cast<uint32_t>(scope_entries_.size());
  uint32_t found = scope_index_.FindOrAdd(internal::Fold(StringHash{}(line)), next,
                                          [&](uint32_t i) { return LineOf(scope_entries_[i]) == line; });
  if (found != next) {
    buffer_.resize(start);
    return;
  }
  scope_entries_.push_back({start, line.size(), false});
  Flush();
}

void NQuadsStreamWriter::AddUnique(const Term& s, const Term& p, const Term& o, const Term& g,
                                   const StatementOffsets&) {
  if (failed_) return;
  AppendQuad(buffer_, QuadView{s.View(), p.View(), o.View(), g.View()}, with_graph_);
  Flush();
}

void NQuadsStreamWriter::EndScope() {
  scope_index_.Clear();
  scope_entries_.clear();
  scope_lines_.clear();
  // A large item's lines are not kept for the small ones after it.
  if (scope_lines_.capacity() > (size_t{1} << 20)) scope_lines_.shrink_to_fit();
  if (scope_entries_.capacity() > (size_t{1} << 16)) scope_entries_.shrink_to_fit();
}

void NQuadsStreamWriter::Flush() {
  if (buffer_.size() < kStreamFlushAt) return;
  // The current item's lines still in the buffer are kept aside first.
  for (ScopedLine& l : scope_entries_) {
    if (l.aside) continue;
    std::string_view line = LineOf(l);
    l = {scope_lines_.size(), line.size(), true};
    scope_lines_.append(line);
  }
  failed_ = !write_(buffer_);
  buffer_.clear();
}

bool NQuadsStreamWriter::Finish() {
  if (!failed_ && !buffer_.empty()) failed_ = !write_(buffer_);
  buffer_.clear();
  return !failed_;
}

}  // namespace kelvane::rdf
