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
  size_t n = std::min(size * nmemb, src->text.size() - src->pos);
  std::memcpy(buf, src->text.data() + src->pos, n);
  src->pos += n;
  return n;
}
int MemoryError(void*) { return 0; }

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
  std::unordered_map<std::string, std::string> prefixes;
  std::unordered_map<std::string, std::string> labels;
  bool failed = false;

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

  // An IRI (expanded from a prefixed name or resolved from a relative reference) or a
  // relabelled blank node; false (reported) for anything else.
  bool Resource(const SerdNode* n, Term& out) {
    std::string_view text = View(n);
    if (!IsValidUtf8(text)) {
      Fail("\\u or \\U escapes must make characters, not surrogates");
      return false;
    }
    if (n->type == SERD_BLANK) {
      auto [it, inserted] = labels.try_emplace(std::string(text));
      if (inserted) it->second = blanks->Next();
      out = Term::Blank(it->second);
      return true;
    }
    if (n->type == SERD_URI) {
      out = Term::Iri(Resolve(text));
      return true;
    }
    if (n->type == SERD_CURIE) {
      size_t colon = text.find(':');
      auto it = colon == std::string_view::npos ? prefixes.end() : prefixes.find(std::string(text.substr(0, colon)));
      if (it == prefixes.end()) {
        Fail("the prefix of \"" + std::string(text) + "\" is not defined");
        return false;
      }
      out = Term::Iri(it->second + std::string(text.substr(colon + 1)));
      return true;
    }
    {
      Fail("a literal cannot be a subject, a predicate or a graph name");
      return false;
    }
  }
};

// serd 0.30 reads an integer that ends a statement ("ex:p 56705.") as a plain string. The
// places where one does are found with a light scan that skips IRIs, strings and comments;
// a space before each such dot makes serd read the integer as one. Nullopt: none found.
std::optional<std::string> SeparateIntegerDots(std::string_view text) {
  std::vector<size_t> dots;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '#') {
      size_t eol = text.find_first_of("\r\n", i);
      i = eol == std::string_view::npos ? text.size() : eol;
    } else if (c == '<') {
      size_t close = text.find('>', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '"' || c == '\'') {
      bool long_form = text.substr(i, 3) == std::string(3, c);
      size_t j = i + (long_form ? 3 : 1);
      while (j < text.size() && !(long_form ? text.substr(j, 3) == std::string(3, c) : text[j] == c))
        j += text[j] == '\\' ? 2 : 1;
      i = std::min(text.size(), j + (long_form ? 3 : 1));
    } else if (digit(c) || ((c == '+' || c == '-') && i + 1 < text.size() && digit(text[i + 1]))) {
      // A number starts where a token can: after space or punctuation, not inside a name.
      char before = i == 0 ? ' ' : text[i - 1];
      size_t j = i + 1;
      while (j < text.size() && digit(text[j])) ++j;
      bool starts = std::string_view(" \t\r\n,;([{").find(before) != std::string_view::npos;
      if (starts && j < text.size() && text[j] == '.' &&
          (j + 1 == text.size() || std::string_view(" \t\r\n#").find(text[j + 1]) != std::string_view::npos))
        dots.push_back(j);
      i = j;
    } else {
      ++i;
    }
  }
  if (dots.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size() + dots.size());
  size_t from = 0;
  for (size_t at : dots) {
    out.append(text.substr(from, at - from)).append(1, ' ');
    from = at;
  }
  out.append(text.substr(from));
  return out;
}

SerdStatus OnBase(void* handle, const SerdNode* uri) {
  auto* r = static_cast<Reader*>(handle);
  r->base = r->Resolve(Reader::View(uri));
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
  rdf::Quad q;
  if (!r->Resource(subject, q.s) || !r->Resource(predicate, q.p)) return SERD_FAILURE;
  if (object->type == SERD_LITERAL) {
    std::string_view lexical = Reader::View(object);
    if (!IsValidUtf8(lexical)) return r->Fail("\\u or \\U escapes must make characters, not surrogates");
    std::string dt(rdf::kXsdString);
    if (datatype && datatype->buf) {
      Term t;
      if (!r->Resource(datatype, t)) return SERD_FAILURE;
      dt = t.value;
    }
    q.o = Term::Literal(std::string(lexical), dt, lang && lang->buf ? std::string(Reader::View(lang)) : std::string());
  } else if (!r->Resource(object, q.o)) {
    return SERD_FAILURE;
  }
  if (graph && graph->buf && !r->Resource(graph, q.g)) return SERD_FAILURE;
  r->sink->Add(std::move(q), rdf::StatementOffsets{});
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

}  // namespace

void ReadRdfText(std::string_view text, RdfSyntax syntax, const std::string& base, rdf::BlankNodeIssuer& blanks,
                 rdf::QuadSink& sink, rdf::Diagnostics& diagnostics) {
  rdf::LineIndex lines(text);
  Reader reader;
  reader.base = base;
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
  if (syntax == RdfSyntax::kTurtle || syntax == RdfSyntax::kTriG) separated = SeparateIntegerDots(text);
  MemorySource src{separated ? std::string_view(*separated) : text, 0};
  serd_reader_read_source(r.get(), ReadMemory, MemoryError, &src, reinterpret_cast<const uint8_t*>("upload"), 4096);
}

}  // namespace kelvane::extract
