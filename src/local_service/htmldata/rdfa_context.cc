/*
 * Turns the text of an RDFa attribute value into an IRI or a blank node label, using the prefix
 * and term tables held in RdfaMappings. The tables start from a shared initial context, and
 * declared prefixes must be added before the values that use them are resolved. ResolveResource
 * and ResolveTerm both use Curie for the "prefix:reference" reading and differ in what they try
 * around it: the first falls back to a relative IRI, the second tries bare words first and ends
 * with absolute IRIs. A value that resolves to nothing comes back empty, with the reason in
 * `miss`.
 */
#include "htmldata/rdfa_context.h"

#include <array>
#include <utility>

#include "core/strings.h"
#include "htmldata/dom.h"
#include "rdf/iri.h"

namespace kelvane::htmldata {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// The W3C RDFa 1.1 initial context (http://www.w3.org/2011/rdfa-context/rdfa-1.1).
constexpr std::array kInitialPrefixes = {
    Pair{"as", "https://www.w3.org/ns/activitystreams#"},
    Pair{"cc", "http://creativecommons.org/ns#"},
    Pair{"csvw", "http://www.w3.org/ns/csvw#"},
    Pair{"ctag", "http://commontag.org/ns#"},
    Pair{"dc", "http://purl.org/dc/terms/"},
    Pair{"dc11", "http://purl.org/dc/elements/1.1/"},
    Pair{"dcat", "http://www.w3.org/ns/dcat#"},
    Pair{"dcterms", "http://purl.org/dc/terms/"},
    Pair{"dqv", "http://www.w3.org/ns/dqv#"},
    Pair{"duv", "https://www.w3.org/ns/duv#"},
    Pair{"foaf", "http://xmlns.com/foaf/0.1/"},
    Pair{"gr", "http://purl.org/goodrelations/v1#"},
    Pair{"grddl", "http://www.w3.org/2003/g/data-view#"},
    Pair{"ical", "http://www.w3.org/2002/12/cal/icaltzd#"},
    Pair{"jsonld", "http://www.w3.org/ns/json-ld#"},
    Pair{"ldp", "http://www.w3.org/ns/ldp#"},
    Pair{"ma", "http://www.w3.org/ns/ma-ont#"},
    Pair{"oa", "http://www.w3.org/ns/oa#"},
    Pair{"odrl", "http://www.w3.org/ns/odrl/2/"},
    Pair{"og", "http://ogp.me/ns#"},
    Pair{"org", "http://www.w3.org/ns/org#"},
    Pair{"owl", "http://www.w3.org/2002/07/owl#"},
    Pair{"prov", "http://www.w3.org/ns/prov#"},
    Pair{"qb", "http://purl.org/linked-data/cube#"},
    Pair{"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    Pair{"rdfa", "http://www.w3.org/ns/rdfa#"},
    Pair{"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    Pair{"rev", "http://purl.org/stuff/rev#"},
    Pair{"rif", "http://www.w3.org/2007/rif#"},
    Pair{"rr", "http://www.w3.org/ns/r2rml#"},
    Pair{"schema", "http://schema.org/"},
    Pair{"sd", "http://www.w3.org/ns/sparql-service-description#"},
    Pair{"sioc", "http://rdfs.org/sioc/ns#"},
    Pair{"skos", "http://www.w3.org/2004/02/skos/core#"},
    Pair{"skosxl", "http://www.w3.org/2008/05/skos-xl#"},
    Pair{"sosa", "http://www.w3.org/ns/sosa/"},
    Pair{"ssn", "http://www.w3.org/ns/ssn/"},
    Pair{"time", "http://www.w3.org/2006/time#"},
    Pair{"v", "http://rdf.data-vocabulary.org/#"},
    Pair{"vcard", "http://www.w3.org/2006/vcard/ns#"},
    Pair{"void", "http://rdfs.org/ns/void#"},
    Pair{"wdr", "http://www.w3.org/2007/05/powder#"},
    Pair{"wdrs", "http://www.w3.org/2007/05/powder-s#"},
    Pair{"xhv", "http://www.w3.org/1999/xhtml/vocab#"},
    Pair{"xml", "http://www.w3.org/XML/1998/namespace"},
    Pair{"xsd", "http://www.w3.org/2001/XMLSchema#"},
};

// The names must be lower-case here, because ResolveTerm lower-cases a word before it looks it up.
constexpr std::array kInitialTerms = {
    Pair{"describedby", "http://www.w3.org/2007/05/powder-s#describedby"},
    Pair{"license", "http://www.w3.org/1999/xhtml/vocab#license"},
    Pair{"role", "http://www.w3.org/1999/xhtml/vocab#role"},
};

// An RDFa term: a name of letters, digits and "_-./", not starting with a digit, "-", "."
// or "/" (non-ASCII letters allowed).
bool IsTerm(std::string_view s) {
  if (s.empty()) return false;
  auto ok = [](unsigned char c) {
    // Bytes from 0x80 up pass one by one, so a multi-byte UTF-8 letter is accepted without being
    // decoded.
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/';
  };
  unsigned char first = static_cast<unsigned char>(s[0]);
  if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == '/') return false;
  for (char c : s)
    if (!ok(static_cast<unsigned char>(c))) return false;
  return true;
}

// A prefix name: a term without "/" (an NCName, or empty for the default prefix).
bool IsPrefixName(std::string_view s) { return s.empty() || (IsTerm(s) && s.find('/') == std::string_view::npos); }

}  // namespace

std::shared_ptr<const RdfaMappings> RdfaMappings::Initial() {
  // Built on first use and then shared as const, so a page that declares prefixes needs a mapping
  // object of its own to add them to.
  static const std::shared_ptr<const RdfaMappings> initial = [] {
    auto m = std::make_shared<RdfaMappings>();
    for (auto [name, iri] : kInitialPrefixes) m->prefixes_.emplace(name, iri);
    for (auto [name, iri] : kInitialTerms) m->terms_.emplace(name, iri);
    return m;
  }();
  return initial;
}

// A later declaration of a name replaces the earlier one, the initial context's included: after
// "FOAF" is declared, "foaf:x" uses the new IRI.
void RdfaMappings::DeclarePrefix(std::string_view name, std::string_view iri) {
  std::string lower = AsciiLower(name);
  // An unusable declaration is dropped silently and leaves an existing one as it was. The empty
  // name is tested apart because IsPrefixName accepts it.
  if (lower.empty() || lower == "_" || !IsPrefixName(lower) || iri.empty()) return;
  prefixes_[lower] = std::string(iri);
}

void RdfaMappings::DeclarePrefixes(std::string_view attribute) {
  std::vector<std::string_view> words = Tokens(attribute);
  // The bound leaves out a last word that has no IRI after it. In "x dc: ex:terms/ foaf:" the "x"
  // is skipped, "dc" is declared and "foaf:" is dropped.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    std::string_view name = words[i];
    // A word that is not "name:" is passed over alone, so pairing can start again at the very next
    // word.
    if (name.size() < 2 || name.back() != ':') continue;
    DeclarePrefix(name.substr(0, name.size() - 1), words[i + 1]);
    // Steps over the IRI just used, so that it is not read as a name.
    ++i;
  }
}

// An empty result means that the value does not read as a CURIE under the declared prefixes; the
// caller decides whether that is an error or calls for another reading.
std::optional<RdfaName> RdfaMappings::Curie(std::string_view value, bool* known_prefix) const {
  *known_prefix = false;
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view prefix = value.substr(0, colon), reference = value.substr(colon + 1);
  // Tested before the table, as "_" cannot be declared: "_:b1" gives the label "b1".
  if (prefix == "_") {
    *known_prefix = true;
    return RdfaName{RdfaName::Kind::kBlank, std::string(reference)};
  }
  if (reference.starts_with("//")) return std::nullopt;  // "http://...": an IRI, never a CURIE
  // The empty prefix stands for the XHTML vocabulary, so ":next" becomes that namespace followed
  // by "next".
  if (prefix.empty()) {
    *known_prefix = true;
    return RdfaName{RdfaName::Kind::kIri, std::string(kXhtmlVocab) + std::string(reference)};
  }
  // Case is ignored in the prefix and kept in the reference: "DC:Title" finds "dc" and ends in
  // "Title".
  auto it = prefixes_.find(AsciiLower(prefix));
  if (it == prefixes_.end()) return std::nullopt;
  *known_prefix = true;
  return RdfaName{RdfaName::Kind::kIri, it->second + std::string(reference)};
}

std::optional<RdfaName> RdfaMappings::ResolveResource(std::string_view value, std::string_view base,
                                                      RdfaMiss* miss) const {
  *miss = RdfaMiss::kNone;
  bool known = false;
  // The brackets promise a CURIE, so a failure here is reported and the text is not tried as an
  // IRI.
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
    std::optional<RdfaName> name = Curie(value.substr(1, value.size() - 2), &known);
    if (!name) *miss = RdfaMiss::kBadCurie;
    return name;
  }
  // A declared prefix wins over an IRI scheme of the same name. Without a match the value is taken
  // as an IRI reference, so this path gives a name whatever the text is.
  if (std::optional<RdfaName> name = Curie(value, &known)) return name;
  return RdfaName{RdfaName::Kind::kIri, rdf::ResolveIri(base, value)};
}

std::optional<RdfaName> RdfaMappings::ResolveTerm(std::string_view value, std::string_view vocab, bool predicate,
                                                  RdfaMiss* miss) const {
  *miss = RdfaMiss::kNone;
  if (IsTerm(value)) {
    // With a vocabulary in force any well-formed word is accepted and the context's own terms are
    // not consulted: "license" under "ex:" gives "ex:license".
    if (!vocab.empty()) return RdfaName{RdfaName::Kind::kIri, std::string(vocab) + std::string(value)};
    if (auto it = terms_.find(AsciiLower(value)); it != terms_.end()) return RdfaName{RdfaName::Kind::kIri, it->second};
    *miss = RdfaMiss::kUnknownTerm;
    return std::nullopt;
  }
  bool known = false;
  // Reached by values that are not bare words, such as those with a colon.
  if (std::optional<RdfaName> name = Curie(value, &known)) {
    if (predicate && name->kind == RdfaName::Kind::kBlank) {
      *miss = RdfaMiss::kNotAllowed;
      return std::nullopt;
    }
    return name;
  }
  // A value shaped like a CURIE whose prefix is not declared: an IRI by its scheme, or
  // nothing; either way the page most likely lacks the prefix.
  size_t colon = value.find(':');
  if (colon != std::string_view::npos && IsPrefixName(value.substr(0, colon)) && !value.substr(colon + 1).starts_with("//"))
    *miss = RdfaMiss::kUnknownPrefix;
  if (rdf::IsAbsoluteIri(value)) return RdfaName{RdfaName::Kind::kIri, std::string(value)};
  // Keeps an unknown prefix already noted, which tells the page's author more than the general
  // reason.
  if (*miss == RdfaMiss::kNone) *miss = RdfaMiss::kNotIri;
  return std::nullopt;
}

}  // namespace kelvane::htmldata
