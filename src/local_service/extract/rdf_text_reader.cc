#include "extract/rdf_text_reader.h"

#include <serd/serd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <unordered_map>

#include "core/utf8.h"
#include "rdf/cancellation.h"
#include "rdf/iri.h"
#include "rdf/source_range.h"

namespace kelvane::extract {
namespace {

using rdf::Term;

struct MemorySource {
  std::string_view text;
  size_t pos = 0;
};

size_t ReadMemory(void* buf, size_t size, size_t nmemb, void* stream) {
  auto* src = static_cast<MemorySource*>(stream);
  if (rdf::StopRequested()) return 0;  // the request was cancelled: read as the end
  size_t n = std::min(size * nmemb, src->text.size() - src->pos);
  std::memcpy(buf, src->text.data() + src->pos, n);
  src->pos += n;
  return n;
}
int MemoryError(void*) { return 0; }

// Names to what they stand for, looked up by the views serd gives without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// serd 0.30 reads the grammar; its faults at the edges are mended here: prefixes and IRIs
// are expanded and resolved by this reader (an undefined prefix is an error, relative
// references lose their dot segments), escapes that make no character (a lone surrogate)
// are errors, and a literal is never a subject or a predicate.
struct Reader {
  rdf::BlankNodeIssuer* blanks = nullptr;
  rdf::QuadSink* sink = nullptr;
  rdf::Diagnostics* diagnostics = nullptr;
  const rdf::LineIndex* lines = nullptr;
  size_t size = 0;  // of the document
  std::string base;
  std::string base_dir;  // `base` resolved against "x", the "x" cut off: where plain relative paths go
  TextMap prefixes;
  TextMap labels;
  bool failed = false;
  // Filled anew for every statement, reusing their memory.
  rdf::Quad quad;
  Term datatype;
  std::string expanded;

  static std::string_view View(const SerdNode* n) { return {reinterpret_cast<const char*>(n->buf), n->n_bytes}; }

  // A FATAL message where serd gives no place: the statement's own fault.
  SerdStatus Fail(std::string message) {
    if (failed) return SERD_FAILURE;
    failed = true;
    rdf::Diagnostic d;
    d.kind = "rdf/syntax-error";
    d.severity = rdf::Severity::kFatal;
    d.description = "The document is not valid RDF syntax: " + std::move(message) + ".";
    diagnostics->push_back(std::move(d));
    return SERD_FAILURE;
  }

  std::string Resolve(std::string_view iri) const {
    return rdf::HasScheme(iri) || base.empty() ? std::string(iri) : rdf::ResolveIri(base, iri);
  }
  void SetBase(std::string iri) {
    base = std::move(iri);
    base_dir = rdf::HasScheme(base) ? rdf::ResolveIri(base, "x") : std::string();
    if (!base_dir.empty()) base_dir.pop_back();
  }
  // A relative reference that is a plain path, its first segment no dot segment and none
  // after a slash, goes after the base's folder as it is; others take the whole resolution.
  void AssignRelative(std::string_view ref, Term& out) {
    if (!base_dir.empty() && !ref.empty() && std::string_view("/?#.").find(ref.front()) == std::string_view::npos &&
        ref.find("/.") == std::string_view::npos) {
      expanded.assign(base_dir).append(ref);
      out.AssignIri(expanded);
    } else {
      out.AssignIri(rdf::ResolveIri(base, ref));
    }
  }

  // An IRI (expanded from a prefixed name or resolved from a relative reference) or a
  // relabelled blank node; false (reported) for anything else.
  bool Resource(const SerdNode* n, Term& out) {
    std::string_view text = View(n);
    if (!IsValidUtf8(text)) {
      Fail("\\u or \\U escapes must make characters, not surrogates");
      return false;
    }
    if (n->type == SERD_BLANK) {
      auto it = labels.find(text);
      if (it == labels.end()) it = labels.emplace(std::string(text), blanks->Next()).first;
      out.AssignBlank(it->second);
      return true;
    }
    if (n->type == SERD_URI) {
      if (rdf::HasScheme(text) || base.empty()) out.AssignIri(text);
      else AssignRelative(text, out);
      return true;
    }
    if (n->type == SERD_CURIE) {
      size_t colon = text.find(':');
      auto it = colon == std::string_view::npos ? prefixes.end() : prefixes.find(text.substr(0, colon));
      if (it == prefixes.end()) {
        Fail("the prefix of \"" + std::string(text) + "\" is not defined");
        return false;
      }
      expanded.assign(it->second).append(text.substr(colon + 1));
      out.AssignIri(expanded);
      return true;
    }
    Fail("a literal cannot be a subject, a predicate or a graph name");
    return false;
  }
};

// A byte the Turtle text is mended with before serd reads it.
struct Insertion {
  size_t at;
  char byte;
};

// The end of the long string whose content starts at `j`, quoted by `q`, noting where serd
// would misread an escape after a lone quote.
size_t SkipLongString(std::string_view text, size_t j, char q, std::vector<Insertion>& mends) {
  while (j < text.size()) {
    if (text[j] == '\\') {
      j += 2;
    } else if (text[j] != q) {
      ++j;
    } else if (j + 2 < text.size() && text[j + 1] == q && text[j + 2] == q) {
      return j + 3;
    } else if (j + 1 < text.size() && text[j + 1] == '\\') {
      mends.push_back({j, '\\'});
      ++j;
    } else {
      j += 2;  // serd takes the byte after a quote as content, a second quote too
    }
  }
  return text.size();
}

// Two faults of serd 0.30's Turtle reader are mended by inserting one byte before the place
// it misreads, found with a light scan that skips IRIs, strings and comments:
// - an integer that ends a statement ("ex:p 56705.") reads as a plain string; a space before
//   the dot makes it an integer;
// - in a long string, the byte after a lone quote is taken as it is, so an escape there
//   ("""a"\\b""") is misread; the quote written as the escape \" reads as itself.
// Nullopt: nothing to mend.
std::optional<std::string> MendForSerd(std::string_view text) {
  std::vector<Insertion> mends;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '#') {
      size_t eol = text.find_first_of("\r\n", i);
      i = eol == std::string_view::npos ? text.size() : eol;
    } else if (c == '<') {
      size_t close = text.find('>', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if ((c == '"' || c == '\'') && i + 2 < text.size() && text[i + 1] == c && text[i + 2] == c) {
      i = SkipLongString(text, i + 3, c, mends);
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      i = std::min(text.size(), j + 1);
    } else if (digit(c) || ((c == '+' || c == '-') && i + 1 < text.size() && digit(text[i + 1]))) {
      // A number starts where a token can: after space or punctuation, not inside a name.
      char before = i == 0 ? ' ' : text[i - 1];
      size_t j = i + 1;
      while (j < text.size() && digit(text[j])) ++j;
      bool starts = std::string_view(" \t\r\n,;([{").find(before) != std::string_view::npos;
      if (starts && j < text.size() && text[j] == '.' &&
          (j + 1 == text.size() || std::string_view(" \t\r\n#").find(text[j + 1]) != std::string_view::npos))
        mends.push_back({j, ' '});
      i = j;
    } else {
      ++i;
    }
  }
  if (mends.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size() + mends.size());
  size_t from = 0;
  for (const Insertion& m : mends) {
    out.append(text.substr(from, m.at - from)).append(1, m.byte);
    from = m.at;
  }
  out.append(text.substr(from));
  return out;
}

SerdStatus OnBase(void* handle, const SerdNode* uri) {
  auto* r = static_cast<Reader*>(handle);
  r->SetBase(r->Resolve(Reader::View(uri)));
  return SERD_SUCCESS;
}
SerdStatus OnPrefix(void* handle, const SerdNode* name, const SerdNode* uri) {
  auto* r = static_cast<Reader*>(handle);
  r->prefixes[std::string(Reader::View(name))] = r->Resolve(Reader::View(uri));
  return SERD_SUCCESS;
}

SerdStatus OnStatement(void* handle, SerdStatementFlags, const SerdNode* graph, const SerdNode* subject,
                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                       const SerdNode* lang) {
  auto* r = static_cast<Reader*>(handle);
  if (r->failed) return SERD_FAILURE;
  rdf::Quad& q = r->quad;
  if (!r->Resource(subject, q.s) || !r->Resource(predicate, q.p)) return SERD_FAILURE;
  if (object->type == SERD_LITERAL) {
    std::string_view lexical = Reader::View(object);
    if (!IsValidUtf8(lexical)) return r->Fail("\\u or \\U escapes must make characters, not surrogates");
    std::string_view dt = rdf::kXsdString;
    if (datatype && datatype->buf) {
      if (!r->Resource(datatype, r->datatype)) return SERD_FAILURE;
      dt = r->datatype.value;
    }
    q.o.AssignLiteral(lexical, dt, lang && lang->buf ? Reader::View(lang) : std::string_view());
  } else if (!r->Resource(object, q.o)) {
    return SERD_FAILURE;
  }
  if (graph && graph->buf) {
    if (!r->Resource(graph, q.g)) return SERD_FAILURE;
  } else if (!q.g.IsDefaultGraph()) {
    q.g = Term::DefaultGraph();
  }
  r->sink->AddTerms(q.s, q.p, q.o, q.g, rdf::StatementOffsets{});
  return SERD_SUCCESS;
}

SerdStatus OnError(void* handle, const SerdError* error) {
  auto* r = static_cast<Reader*>(handle);
  if (r->failed) return SERD_SUCCESS;
  r->failed = true;
  char text[512];
  va_list args;
  va_copy(args, *error->args);
  std::vsnprintf(text, sizeof text, error->fmt, args);
  va_end(args);
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  rdf::Diagnostic d;
  d.kind = "rdf/syntax-error";
  d.severity = rdf::Severity::kFatal;
  d.description = "The document is not valid RDF syntax: " + message + ".";
  // serd may place an error at end of input one column past the last byte.
  size_t at = std::min(r->lines->Offset(error->line, error->col), r->size);
  d.range = rdf::SourceRange::Of(at, at + 1);
  r->diagnostics->push_back(std::move(d));
  return SERD_SUCCESS;
}

// Where `text` first nests collections and blank node property lists deeper than
// kMaxRdfNesting, or nullopt. serd reads them by recursion; a document is refused before it
// gets deep enough to overflow the stack. A scan of its own, as serd has no such bound: it
// skips IRIs, strings and comments, where brackets are only characters.
std::optional<size_t> TooDeep(std::string_view text) {
  size_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '[') {
      if (++depth > kMaxRdfNesting) return i;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == '#') {
      i = std::min(text.find_first_of("\r\n", i), text.size());
    } else if (c == '<') {
      size_t end = text.find_first_of(">\n", i + 1);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"' || c == '\'') {
      bool triple = text.substr(i, 3) == std::string(3, c);
      std::string_view close = triple ? text.substr(i, 3) : text.substr(i, 1);
      size_t j = i + close.size();
      while (j < text.size() && text.substr(j, close.size()) != close) j += text[j] == '\\' ? 2 : 1;
      i = std::min(j + close.size() - 1, text.size());
    }
  }
  return std::nullopt;
}

}  // namespace

void ReadRdfText(std::string_view text, RdfSyntax syntax, const std::string& base, rdf::BlankNodeIssuer& blanks,
                 rdf::QuadSink& sink, rdf::Diagnostics& diagnostics) {
  if (auto at = TooDeep(text)) {
    rdf::Diagnostic d;
    d.kind = "rdf/too-deep";
    d.severity = rdf::Severity::kFatal;
    d.description = "The document nests collections or blank nodes deeper than " + std::to_string(kMaxRdfNesting) +
                    " levels, more than this service reads.";
    d.range = rdf::SourceRange::Of(*at, *at + 1);
    diagnostics.push_back(std::move(d));
    return;
  }
  rdf::LineIndex lines(text);
  Reader reader;
  reader.SetBase(base);
  reader.blanks = &blanks;
  reader.sink = &sink;
  reader.diagnostics = &diagnostics;
  reader.lines = &lines;
  reader.size = text.size();
  SerdSyntax s = syntax == RdfSyntax::kNTriples ? SERD_NTRIPLES
                 : syntax == RdfSyntax::kNQuads ? SERD_NQUADS
                 : syntax == RdfSyntax::kTurtle ? SERD_TURTLE
                                                : SERD_TRIG;
  std::unique_ptr<SerdReader, void (*)(SerdReader*)> r(
      serd_reader_new(s, &reader, nullptr, OnBase, OnPrefix, OnStatement, nullptr), serd_reader_free);
  serd_reader_set_strict(r.get(), true);
  serd_reader_set_error_sink(r.get(), OnError, &reader);
  std::optional<std::string> separated;
  if (syntax == RdfSyntax::kTurtle || syntax == RdfSyntax::kTriG) separated = MendForSerd(text);
  MemorySource src{separated ? std::string_view(*separated) : text, 0};
  serd_reader_read_source(r.get(), ReadMemory, MemoryError, &src, reinterpret_cast<const uint8_t*>("upload"), 4096);
}

}  // namespace kelvane::extract
