// The names an RDFa attribute value can use: prefixes and terms (the RDFa 1.1 initial
// context, then what the page declares), the default vocabulary, and the resolution of
// CURIEs, terms and IRIs against them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::htmldata {

inline constexpr std::string_view kRdfaNs = "http://www.w3.org/ns/rdfa#";
inline constexpr std::string_view kXhtmlVocab = "http://www.w3.org/1999/xhtml/vocab#";

// What a value of about, resource, typeof, property, rel, rev or datatype names.
struct RdfaName {
  enum class Kind { kIri, kBlank };
  Kind kind = Kind::kIri;
  std::string value;  // the IRI, or the page's own blank node label (without "_:")
};

// Why a value names nothing, for the page's findings.
enum class RdfaMiss {
  kNone,           // named something
  kUnknownPrefix,  // "p:x" where p is no declared prefix (then read as an IRI when it is one)
  kUnknownTerm,    // a bare word with no vocabulary in force and no such term
  kNotIri,         // neither a term, a CURIE nor an absolute IRI
  kBadCurie,       // "[...]" around something that is not a known CURIE
  kNotAllowed,     // a blank node where an IRI is needed (a predicate)
};

class RdfaMappings {
 public:
  // The RDFa 1.1 initial context: every prefix and term it defines.
  static std::shared_ptr<const RdfaMappings> Initial();

  // The prefixes of a `prefix` attribute ("name: IRI" pairs) or one xmlns:name attribute,
  // added over these (names are case-insensitive; "_" is never a prefix).
  void DeclarePrefixes(std::string_view prefix_attribute);
  void DeclarePrefix(std::string_view name, std::string_view iri);

  // A value of about or resource: a safe CURIE "[...]", a CURIE with a known prefix (or
  // "_:"), else an IRI reference resolved against `base`.
  std::optional<RdfaName> ResolveResource(std::string_view value, std::string_view base, RdfaMiss* miss) const;
  // A value of typeof, property, rel, rev or datatype: a term (in the vocabulary `vocab`
  // when one is in force, else the context's terms), a CURIE, or an absolute IRI.
  // `predicate` refuses blank nodes. With kUnknownPrefix in `miss` the value may still
  // name an IRI.
  std::optional<RdfaName> ResolveTerm(std::string_view value, std::string_view vocab, bool predicate,
                                      RdfaMiss* miss) const;

 private:
  std::optional<RdfaName> Curie(std::string_view value, bool* known_prefix) const;

  std::map<std::string, std::string, std::less<>> prefixes_;
  std::map<std::string, std::string, std::less<>> terms_;  // by lower-case name
};

}  // namespace kelvane::htmldata
