/*
 * Turns a dataset into Turtle text held in memory. Statements are sorted and deduplicated through
 * pointers, then the prefixes their IRIs can use are collected, and only after that does serd
 * start writing, because the prefix directives go ahead of the statements. Serd passes its output
 * to a callback that appends to the result string. The statement nodes borrow the bytes of the
 * dataset's strings, so those must stay unchanged until writing ends.
 */
#include "rdf/turtle_writer.h"

#include <serd/serd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "rdf/prefixes.h"

namespace kelvane::rdf {
namespace {

// The sink that serd calls with each piece of output; `stream` is the string given to
// serd_writer_new. Returning `len` reports the piece as fully written.
size_t AppendTo(const void* buf, size_t len, void* stream) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buf), len);
  return len;
}

SerdNode Node(SerdType type, const std::string& s) {
  // The node points at the bytes of `s` and owns nothing, so `s` must outlive it.
  return serd_node_from_substring(type, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

SerdNode ResourceNode(const Term& t) { return Node(t.IsBlank() ? SERD_BLANK : SERD_URI, t.value); }

// Whether `iri` can be written as prefix:local (a local name serd writes unescaped).
bool Curiable(std::string_view iri, std::string_view ns) {
  // The namespace IRI itself is refused, since its local name would be empty.
  if (!iri.starts_with(ns) || iri.size() == ns.size()) return false;
  std::string_view local = iri.substr(ns.size());
  // A final dot would read as the end of the statement, while an inner one, as in "v1.2", belongs
  // to the name.
  if (local.back() == '.') return false;
  return std::all_of(local.begin(), local.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
  });
}

}  // namespace

std::string WriteTurtle(const Dataset& dataset) {
  // One statement per (subject, predicate, object), graphs merged, ordered by subject so that
  // each subject is written once.
  std::vector<const Quad*> quads;
  quads.reserve(dataset.size());
  for (const Statement& st : dataset.statements()) quads.push_back(&st.quad);
  // The types of a subject come first ("a ..."), then its properties.
  auto key = [](const Quad* q) { return std::make_tuple(std::cref(q->s), q->p.value != kRdfType, std::cref(q->p), std::cref(q->o)); };
  // The key leaves the graph out, so the same triple from two graphs ends up side by side and the
  // erase below keeps one of them.
  std::stable_sort(quads.begin(), quads.end(), [&](const Quad* a, const Quad* b) { return key(a) < key(b); });
  quads.erase(std::unique(quads.begin(), quads.end(), [&](const Quad* a, const Quad* b) { return key(a) == key(b); }),
              quads.end());

  std::set<std::string_view> used;
  auto note = [&](const Term& t) {
    // rdf:type is written "a", and plain strings carry no datatype.
    std::string_view iri = t.IsIri() && t.value != kRdfType ? std::string_view(t.value)
                           : t.IsLiteral() && t.language.empty() && t.datatype != kXsdString
                               ? std::string_view(t.datatype)
                               : std::string_view();
    for (const auto& [prefix, ns] : kKnownPrefixes)
      if (Curiable(iri, ns)) used.insert(prefix);
  };
  for (const Quad* q : quads) {
    note(q->s);
    note(q->p);
    note(q->o);
  }

  std::string out;
  // Locals are destroyed in reverse order, so the writer goes first, while the environment and the
  // string it uses still exist.
  std::unique_ptr<SerdEnv, void (*)(SerdEnv*)> env(serd_env_new(nullptr), serd_env_free);
  std::unique_ptr<SerdWriter, void (*)(SerdWriter*)> writer(
      serd_writer_new(SERD_TURTLE, static_cast<SerdStyle>(SERD_STYLE_ABBREVIATED | SERD_STYLE_CURIED), env.get(),
                      nullptr, AppendTo, &out),
      serd_writer_free);
  for (const auto& [prefix, ns] : kKnownPrefixes) {
    if (!used.contains(prefix)) continue;
    std::string p(prefix), n(ns);
    SerdNode pn = Node(SERD_LITERAL, p), nn = Node(SERD_URI, n);
    serd_env_set_prefix(env.get(), &pn, &nn);
    serd_writer_set_prefix(writer.get(), &pn, &nn);
  }
  for (const Quad* q : quads) {
    SerdNode s = ResourceNode(q->s), p = ResourceNode(q->p);
    SerdNode o, datatype = SERD_NODE_NULL, lang = SERD_NODE_NULL;
    if (q->o.IsLiteral()) {
      o = Node(SERD_LITERAL, q->o.value);
      if (!q->o.language.empty()) lang = Node(SERD_LITERAL, q->o.language);
      else if (q->o.datatype != kXsdString) datatype = Node(SERD_URI, q->o.datatype);
    } else {
      o = ResourceNode(q->o);
    }
    serd_writer_write_statement(writer.get(), 0, nullptr, &s, &p, &o, datatype.buf ? &datatype : nullptr,
                                lang.buf ? &lang : nullptr);
  }
  // Ends the last statement, which the abbreviated style leaves open in case the next one shares
  // its subject. The trimming below has to wait for this.
  serd_writer_finish(writer.get());
  while (out.ends_with("\n\n")) out.pop_back();
  return out;
}

}  // namespace kelvane::rdf
