#include "rdf/turtle_writer.h"

#include <serd/serd.h>

#include <algorithm>
#include <compare>
#include <memory>
#include <set>
#include <vector>

#include "rdf/prefixes.h"

namespace kelvane::rdf {
namespace {

size_t AppendTo(const void* buf, size_t len, void* stream) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buf), len);
  return len;
}

SerdNode Node(SerdType type, std::string_view s) {
  return serd_node_from_substring(type, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

SerdNode ResourceNode(TermView t) { return Node(t.IsBlank() ? SERD_BLANK : SERD_URI, t.value); }

// A literal's text, whole: serd_node_from_substring stops at a U+0000. Without the quote and
// newline flags serd writes the short form with escapes, which its reader reads back (it
// misreads "\\" after a quote inside a long string).
SerdNode LiteralNode(std::string_view s) {
  SerdNode n = Node(SERD_LITERAL, s);
  n.n_bytes = s.size();
  n.flags = 0;
  return n;
}

// Whether serd writes the literal bare (a Turtle number or boolean) and it reads back as
// itself: its datatype is one serd abbreviates and its text is of that datatype's form.
bool BareMisreads(TermView t) {
  if (!t.datatype.starts_with(kXsd)) return false;
  std::string_view type = t.datatype.substr(kXsd.size()), s = t.value;
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (type == "boolean") return s != "true" && s != "false";
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (type == "integer") return s.empty() || !digits(s);
  if (type == "decimal") {
    size_t dot = s.find('.');
    // serd writes a decimal bare only with a dot inside it.
    if (dot == std::string_view::npos || dot + 1 == s.size()) return false;
    return !digits(s.substr(0, dot)) || !digits(s.substr(dot + 1));
  }
  return false;
}

// Whether `iri` can be written as prefix:local (a local name serd writes unescaped).
bool Curiable(std::string_view iri, std::string_view ns) {
  if (!iri.starts_with(ns) || iri.size() == ns.size()) return false;
  std::string_view local = iri.substr(ns.size());
  if (local.back() == '.') return false;
  return std::all_of(local.begin(), local.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
  });
}

// The known prefixes the statements use: rdf:type is written "a", and plain strings carry no
// datatype; a number written quoted names xsd.
std::set<std::string_view> UsedPrefixes(const Dataset& dataset, const std::vector<QuadIds>& quads) {
  std::set<std::string_view> used;
  auto note = [&](TermView t) {
    std::string_view iri = t.IsIri() && t.value != kRdfType ? t.value
                           : t.IsLiteral() && t.language.empty() && t.datatype != kXsdString ? t.datatype
                                                                                             : std::string_view();
    for (const auto& [prefix, ns] : kKnownPrefixes)
      if (Curiable(iri, ns)) used.insert(prefix);
  };
  for (const QuadIds& q : quads) {
    note(dataset.term(q.s));
    note(dataset.term(q.p));
    note(dataset.term(q.o));
    if (dataset.term(q.o).IsLiteral() && BareMisreads(dataset.term(q.o))) used.insert("xsd");
  }
  return used;
}

void WriteStatement(SerdWriter* writer, TermView subject, TermView predicate, TermView object) {
  SerdNode s = ResourceNode(subject), p = ResourceNode(predicate);
  SerdNode o, datatype = SERD_NODE_NULL, lang = SERD_NODE_NULL;
  std::string curie;
  if (object.IsLiteral()) {
    o = LiteralNode(object.value);
    if (!object.language.empty()) {
      lang = Node(SERD_LITERAL, object.language);
    } else if (BareMisreads(object)) {
      // As a prefixed name the datatype is not one serd abbreviates: the text is quoted.
      curie = "xsd:" + std::string(object.datatype.substr(kXsd.size()));
      datatype = Node(SERD_CURIE, curie);
    } else if (object.datatype != kXsdString) {
      datatype = Node(SERD_URI, object.datatype);
    }
  } else {
    o = ResourceNode(object);
  }
  serd_writer_write_statement(writer, 0, nullptr, &s, &p, &o, datatype.buf ? &datatype : nullptr,
                              lang.buf ? &lang : nullptr);
}

}  // namespace

std::string WriteTurtle(const Dataset& dataset) {
  // One statement per (subject, predicate, object), graphs merged, ordered by subject so that
  // each subject is written once. Terms are interned, so equal ids mean equal terms and only
  // different ones need their texts compared.
  std::vector<QuadIds> quads;
  quads.reserve(dataset.size());
  for (size_t i = 0; i < dataset.size(); ++i) quads.push_back(dataset.ids(i));
  auto order = [&](TermId a, TermId b) {
    return a == b ? std::strong_ordering::equal : dataset.term(a) <=> dataset.term(b);
  };
  // The types of a subject come first ("a ..."), then its properties.
  auto less = [&](const QuadIds& a, const QuadIds& b) {
    if (auto c = order(a.s, b.s); c != 0) return c < 0;
    if (a.p != b.p) {
      bool at = dataset.term(a.p).value == kRdfType, bt = dataset.term(b.p).value == kRdfType;
      if (at != bt) return at;
      if (auto c = order(a.p, b.p); c != 0) return c < 0;
    }
    return order(a.o, b.o) < 0;
  };
  std::stable_sort(quads.begin(), quads.end(), less);
  quads.erase(std::unique(quads.begin(), quads.end(),
                          [](const QuadIds& a, const QuadIds& b) { return a.s == b.s && a.p == b.p && a.o == b.o; }),
              quads.end());

  std::set<std::string_view> used = UsedPrefixes(dataset, quads);

  std::string out;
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
  for (const QuadIds& ids : quads)
    WriteStatement(writer.get(), dataset.term(ids.s), dataset.term(ids.p), dataset.term(ids.o));
  serd_writer_finish(writer.get());
  while (out.ends_with("\n\n")) out.pop_back();
  return out;
}

}  // namespace kelvane::rdf
