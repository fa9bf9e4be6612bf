/*
 * Writes terms and quads as lines of text, appended to a string the caller owns so that one buffer
 * can serve many calls. The dataset writers go through AppendQuad, which joins the terms of a
 * line. The stream writer receives loose terms, so it joins them itself and passes its buffer on
 * in blocks.
 */
#include "rdf/nquads.h"

#include <array>

namespace kelvane::rdf {
namespace {

// Bytes a literal cannot hold as they are: quote, backslash and the control characters.
constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table[0x7f] = true;
  return table;
}();

// Runs of plain bytes are copied whole; only the bytes that need it are escaped.
void AppendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Start of the run not yet copied. It moves past each escaped byte, and the append after the
  // loop writes the rest, which is the whole string when nothing needed escaping.
  size_t plain = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto u = static_cast<unsigned char>(s[i]);
    if (!kNeedsEscape[u]) continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (u) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(s.data() + plain, s.size() - plain);
}

}  // namespace

void AppendTerm(std::string& out, const Term& t) {
  switch (t.kind) {
    case TermKind::kIri:
      out += '<';
      out += t.value;
      out += '>';
      break;
    case TermKind::kBlank:
      out += "_:";
      out += t.value;
      break;
    case TermKind::kLiteral:
      out += '"';
      AppendEscaped(out, t.value);
      out += '"';
      // The language is tested first because a tagged literal also carries rdf:langString as its
      // datatype, which must not be written.
      if (!t.language.empty()) {
        out += '@';
        out += t.language;
      } else if (t.datatype != kXsdString) {
        out += "^^<";
        out += t.datatype;
        out += '>';
      }
      break;
    case TermKind::kDefaultGraph:
      break;
  }
}

void AppendQuad(std::string& out, const Quad& q, bool with_graph) {
  AppendTerm(out, q.s);
  out += ' ';
  AppendTerm(out, q.p);
  out += ' ';
  AppendTerm(out, q.o);
  if (with_graph && !q.g.IsDefaultGraph()) {
    out += ' ';
    AppendTerm(out, q.g);
  }
  out += " .\n";
}

std::string QuadLine(const Quad& q, bool with_graph) {
  std::string out;
  AppendQuad(out, q, with_graph);
  return out;
}

std::string WriteNQuads(const Dataset& dataset) {
  std::string out;
  for (const Statement& st : dataset.statements()) AppendQuad(out, st.quad, true);
  return out;
}

std::string WriteNTriples(const Dataset& dataset) {
  // Graph names are dropped, so two quads may now give the same line: keep the first.
  std::string out;
  std::unordered_set<std::string> seen;
  // Without named graphs the dataset's own uniqueness already keeps the lines distinct, so the set
  // of seen lines is not used.
  bool named = false;
  for (const Statement& st : dataset.statements()) named = named || !st.quad.g.IsDefaultGraph();
  for (const Statement& st : dataset.statements()) {
    if (!named) {
      AppendQuad(out, st.quad, false);
      continue;
    }
    std::string line = QuadLine(st.quad, false);
    if (seen.insert(line).second) out += line;
  }
  return out;
}

void NQuadsStreamWriter::AddTerms(const Term& s, const Term& p, const Term& o, const Term& g,
                                  const StatementOffsets&) {
  AppendTerm(buffer_, s);
  buffer_ += ' ';
  AppendTerm(buffer_, p);
  buffer_ += ' ';
  AppendTerm(buffer_, o);
  if (with_graph_ && !g.IsDefaultGraph()) {
    buffer_ += ' ';
    AppendTerm(buffer_, g);
  }
  buffer_ += " .\n";
  // The size is checked after a complete line, so a line is never split between two flushes.
  if (buffer_.size() >= kFlushAt) Finish();
}

// The callback gets a view of the buffer, which is cleared right after, so it must use or copy the
// bytes before returning. The destructor calls this too, so the context must still be usable then
// if lines are left.
void NQuadsStreamWriter::Finish() {
  if (!buffer_.empty()) flush_(ctx_, buffer_);
  buffer_.clear();
}

}  // namespace kelvane::rdf
