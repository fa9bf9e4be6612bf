#include "extract/rdf_text_reader.h"

#include <serd/serd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "rdf/cancellation.h"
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

struct Reader {
  SerdEnv* env = nullptr;
  rdf::BlankNodeIssuer* blanks = nullptr;
  rdf::QuadSink* sink = nullptr;
  rdf::Diagnostics* diagnostics = nullptr;
  const rdf::LineIndex* lines = nullptr;
  size_t size = 0;  // of the document
  std::unordered_map<std::string, std::string> labels;
  bool failed = false;

  std::string Str(const SerdNode* n) { return std::string(reinterpret_cast<const char*>(n->buf), n->n_bytes); }

  // An IRI (expanded from a CURIE or a relative reference) or a relabelled blank node.
  bool Resource(const SerdNode* n, Term& out) {
    if (n->type == SERD_BLANK) {
      auto [it, inserted] = labels.try_emplace(Str(n));
      if (inserted) it->second = blanks->Next();
      out = Term::Blank(it->second);
      return true;
    }
    if (n->type == SERD_URI || n->type == SERD_CURIE) {
      SerdNode expanded = serd_env_expand_node(env, n);
      if (expanded.buf == nullptr) {
        out = Term::Iri(Str(n));
      } else {
        out = Term::Iri(Str(&expanded));
        serd_node_free(&expanded);
      }
      return true;
    }
    return false;
  }
};

SerdStatus OnBase(void* handle, const SerdNode* uri) {
  return serd_env_set_base_uri(static_cast<Reader*>(handle)->env, uri);
}
SerdStatus OnPrefix(void* handle, const SerdNode* name, const SerdNode* uri) {
  return serd_env_set_prefix(static_cast<Reader*>(handle)->env, name, uri);
}

SerdStatus OnStatement(void* handle, SerdStatementFlags, const SerdNode* graph, const SerdNode* subject,
                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                       const SerdNode* lang) {
  auto* r = static_cast<Reader*>(handle);
  rdf::Quad q;
  if (!r->Resource(subject, q.s) || !r->Resource(predicate, q.p)) return SERD_SUCCESS;
  if (object->type == SERD_LITERAL) {
    std::string dt(rdf::kXsdString);
    if (datatype && datatype->buf) {
      Term t;
      if (r->Resource(datatype, t)) dt = t.value;
    }
    q.o = Term::Literal(r->Str(object), dt, lang && lang->buf ? r->Str(lang) : std::string());
  } else if (!r->Resource(object, q.o)) {
    return SERD_SUCCESS;
  }
  if (graph && graph->buf && !r->Resource(graph, q.g)) return SERD_SUCCESS;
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
  SerdNode base_node = serd_node_from_string(SERD_URI, reinterpret_cast<const uint8_t*>(base.c_str()));
  std::unique_ptr<SerdEnv, void (*)(SerdEnv*)> env(serd_env_new(base.empty() ? nullptr : &base_node), serd_env_free);
  Reader reader;
  reader.env = env.get();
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
  MemorySource src{text, 0};
  serd_reader_read_source(r.get(), ReadMemory, MemoryError, &src, reinterpret_cast<const uint8_t*>("upload"), 4096);
}

}  // namespace kelvane::extract
