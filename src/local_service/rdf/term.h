// RDF terms and quads as plain values: IRIs, blank nodes, literals and the default graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/hash.h"

namespace kelvane::rdf {

inline constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";
inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
inline constexpr std::string_view kXsdDouble = "http://www.w3.org/2001/XMLSchema#double";
inline constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";
inline constexpr std::string_view kRdfLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
inline constexpr std::string_view kRdfFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
inline constexpr std::string_view kRdfRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
inline constexpr std::string_view kRdfNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";

enum class TermKind : uint8_t { kDefaultGraph, kIri, kBlank, kLiteral };

struct Term;

// `to` set to the bytes of `from` by one copy into its buffer, without the general
// replace's aliasing and growth paths: the converter refills the same few terms for every
// statement. Text inside `to` itself takes the ordinary way.
inline void AssignText(std::string& to, std::string_view from) {
  const std::less<const char*> before;
  if (!before(from.data(), to.data()) && !before(to.data() + to.size(), from.data())) {
    to.assign(from);
    return;
  }
  // The size given to the callback is not used: GCC 12's may exceed the one asked for.
  to.resize_and_overwrite(from.size(), [&](char* p, size_t) {
    std::memcpy(p, from.data(), from.size());
    return from.size();
  });
}

// A term whose texts live elsewhere (in a dataset's term table, or in a `Term`): what
// writers and checks read, without copying the strings.
struct TermView {
  TermKind kind = TermKind::kDefaultGraph;
  std::string_view value;
  std::string_view datatype;
  std::string_view language;

  bool IsIri() const { return kind == TermKind::kIri; }
  bool IsBlank() const { return kind == TermKind::kBlank; }
  bool IsLiteral() const { return kind == TermKind::kLiteral; }
  bool IsDefaultGraph() const { return kind == TermKind::kDefaultGraph; }
  inline Term ToTerm() const;

  // The same order as `Term`'s: kind, value, datatype, language.
  bool operator==(const TermView&) const = default;
  auto operator<=>(const TermView&) const = default;
};

// One RDF term. For a blank node `value` is its label without "_:"; for a literal it is the
// lexical form, with `datatype` always set (rdf:langString when `language` is not empty).
struct Term {
  TermKind kind = TermKind::kDefaultGraph;
  std::string value;
  std::string datatype;
  std::string language;

  static Term Iri(std::string iri) { return {TermKind::kIri, std::move(iri), {}, {}}; }
  static Term Blank(std::string label) { return {TermKind::kBlank, std::move(label), {}, {}}; }
  static Term Literal(std::string lexical, std::string datatype, std::string language = {}) {
    if (!language.empty()) datatype = std::string(kRdfLangString);
    return {TermKind::kLiteral, std::move(lexical), std::move(datatype), std::move(language)};
  }
  static Term DefaultGraph() { return {}; }

  // The same in place, reusing the memory the strings already hold: a converter that fills
  // the same few terms over and over allocates nothing once they have grown.
  void AssignIri(std::string_view iri) {
    kind = TermKind::kIri;
    AssignText(value, iri);
    datatype.clear();
    language.clear();
  }
  void AssignBlank(std::string_view label) {
    kind = TermKind::kBlank;
    AssignText(value, label);
    datatype.clear();
    language.clear();
  }
  void AssignLiteral(std::string_view lexical, std::string_view type, std::string_view lang = {}) {
    kind = TermKind::kLiteral;
    AssignText(value, lexical);
    // Most often the datatype the term had before: it is not copied again.
    std::string_view dt = lang.empty() ? type : kRdfLangString;
    if (!SameText(datatype, dt)) AssignText(datatype, dt);
    if (lang.empty()) language.clear();
    else AssignText(language, lang);
  }

  bool IsIri() const { return kind == TermKind::kIri; }
  bool IsBlank() const { return kind == TermKind::kBlank; }
  bool IsLiteral() const { return kind == TermKind::kLiteral; }
  bool IsDefaultGraph() const { return kind == TermKind::kDefaultGraph; }
  TermView View() const { return {kind, value, datatype, language}; }

  bool operator==(const Term&) const = default;
  auto operator<=>(const Term&) const = default;
};

inline Term TermView::ToTerm() const {
  return {kind, std::string(value), std::string(datatype), std::string(language)};
}

struct Quad {
  Term s, p, o, g;  // g is the default graph or a named graph (IRI or blank node)
  bool operator==(const Quad&) const = default;
  auto operator<=>(const Quad&) const = default;
};

struct QuadView {
  TermView s, p, o, g;
  Quad ToQuad() const { return {s.ToTerm(), p.ToTerm(), o.ToTerm(), g.ToTerm()}; }
  bool operator==(const QuadView&) const = default;
};

}  // namespace kelvane::rdf
