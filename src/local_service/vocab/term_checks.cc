/*
 * Reports schema.org types and properties that are unknown, superseded or pending, properties on
 * items of the wrong type, and values that are empty or outside the property's ranges. NodeTypes
 * comes first: it resolves the types of each node to vocabulary ids, stored by node index, and the
 * domain and range checks read them from there. TermChecker then walks the nodes in order, types
 * before other statements, and adds its findings to the caller's list. Terms outside schema.org
 * are passed over, and a node without a known type is not judged by type.
 */
#include "vocab/term_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "core/strings.h"
#include "vocab/lexical.h"

namespace kelvane::vocab {

namespace {

constexpr size_t kMaxListed = 6;  // names listed in a description before "..."

// Names are sorted so that the message does not depend on the order of the ids.
std::string NameList(const Vocabulary& v, const std::vector<TypeId>& ids) {
  std::vector<std::string_view> names;
  for (TypeId id : ids) names.push_back(v.type(id).name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (size_t i = 0; i < names.size() && i < kMaxListed; ++i) {
    // The " or " is written only when the last name of all is reached within the limit: three
    // names give "A, B or C", while eight give six names with commas and then "...".
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  if (names.size() > kMaxListed) out += ", ...";
  return out;
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Whether a literal written as text is a value of the range type `r`. Text stands for a
// thing (its name) only where the range offers no data type of its own: the "PT1H30" of a
// Duration-or-QuantitativeValue is a broken duration, not the name of a quantity.
bool LiteralFits(const Vocabulary& v, TypeId r, std::string_view text, bool range_has_checked_datatype) {
  const Type& t = v.type(r);
  if (t.datatype) {
    const std::string_view n = t.name;
    if (n == "URL") return IsUrl(text);
    if (n == "Date") return IsDate(text);
    if (n == "DateTime") return IsDateTime(text);
    if (n == "Time") return IsTime(text);
    if (n == "Number" || n == "Float") return IsNumber(text);
    if (n == "Integer") return IsInteger(text);
    if (n == "Boolean") return IsBoolean(text);
    if (n == "Duration") return IsDuration(text);
    return true;  // Text and its kin, quantities such as "5 kg"
  }
  if (t.enumeration) {
    // A member may be written as its full schema.org IRI or as its bare name. It fits when one of
    // its enumerations is `r` or a subtype of it.
    std::string_view name = SchemaOrgName(text);
    if (name.empty()) name = text;
    const Member* m = v.FindMember(name);
    if (!m) return false;
    return std::any_of(m->enumerations.begin(), m->enumerations.end(), [&](TypeId e) { return v.IsA(e, r); });
  }
  return !range_has_checked_datatype;
}

// Keeps references to everything it is given, so the arguments must outlive it. The suggestion
// caches last for a single run.
class TermChecker {
 public:
  TermChecker(const Nodes& nodes, const NodeTypes& types, const Vocabulary& v, rdf::FindingList& out)
      : nodes_(nodes), dataset_(nodes.dataset()), types_(types), v_(v), out_(out) {}

  void Run() {
    for (size_t n = 0; n < nodes_.size(); ++n) {
      const Node& node = nodes_[n];
      for (StatementIndex i : node.types) CheckType(i);
      for (StatementIndex i : node.statements) CheckStatement(n, i);
    }
  }

 private:
  // A finding about `part` of statement `i` and the vocabulary's `term`, kept once complete.
  rdf::Diagnostic Finding(std::string_view kind, rdf::Severity sev, std::string description, std::string_view term,
                          StatementIndex i, Part part) {
    rdf::Diagnostic d = StatementFinding(nodes_, i, part);
    d.kind = kind;
    d.severity = sev;
    d.description = std::move(description);
    d.metadata["term"] = TermUrl(term);
    d.links.emplace_back(fmt::format("schema.org: {}", term), TermUrl(term));
    return d;
  }

  // An empty answer is cached too, so a misspelling repeated all over a page costs one search.
  // Types and properties have separate caches because the same spelling can have a different
  // nearest term in each. Use it for these two kinds only, as any other kind would share the
  // property cache.
  std::string_view Suggestion(std::string_view name, TermKind kind) {
    auto& cache = kind == TermKind::kType ? type_suggestions_ : property_suggestions_;
    auto it = cache.find(std::string(name));
    if (it == cache.end()) it = cache.emplace(std::string(name), v_.Suggest(name, kind)).first;
    return it->second;
  }

  void Unknown(std::string_view kind, std::string_view what, std::string_view name, TermKind term_kind,
               StatementIndex i, Part part) {
    std::string_view suggestion = Suggestion(name, term_kind);
    std::string description = fmt::format("Unknown {} {} in the schema.org vocabulary.", what, Quote(name));
    if (!suggestion.empty()) description += fmt::format(" Did you mean {}?", Quote(suggestion));
    rdf::Diagnostic d = Finding(kind, rdf::Severity::kError, std::move(description), name, i, part);
    // The finding's "term" stays the unknown name as written; the suggestion goes into metadata
    // and a link of its own, and both are left out when there is none.
    if (!suggestion.empty()) {
      d.metadata["suggestion"] = TermUrl(suggestion);
      d.links.emplace_back(fmt::format("schema.org: {}", suggestion), TermUrl(suggestion));
    }
    out_.Add(std::move(d));
  }

  void Lifecycle(std::string_view what, std::string_view name, const std::vector<std::string_view>& superseded_by,
                 bool pending, StatementIndex i, Part part) {
    // Being superseded and being pending are tested separately, so a term that is both gets two
    // findings.
    if (!superseded_by.empty()) {
      std::string by;
      for (std::string_view s : superseded_by) {
        if (!by.empty()) by += " or ";
        by += Quote(s);
      }
      rdf::Diagnostic d =
          Finding(kSupersededTerm, rdf::Severity::kWarning,
                  fmt::format("The {} {} is superseded; use {} instead.", what, Quote(name), by), name, i, part);
      // The metadata holds only the first replacement, while the message joins them all with " or
      // ".
      d.metadata["supersededBy"] = TermUrl(superseded_by.front());
      out_.Add(std::move(d));
    }
    if (pending)
      out_.Add(Finding(kPendingTerm, rdf::Severity::kWarning,
                       fmt::format("The {} {} is pending: it may still change or be withdrawn.", what, Quote(name)),
                       name, i, part));
  }

  void CheckType(StatementIndex i) {
    std::string_view name = SchemaOrgName(dataset_.term(dataset_.ids(i).o).value);
    if (name.empty()) return;
    const Type* t = v_.FindType(name);
    if (!t) {
      Unknown(kUnknownType, "type", name, TermKind::kType, i, Part::kObject);
      return;
    }
    Lifecycle("type", name, t->superseded_by, t->pending, i, Part::kObject);
  }

  // An unknown property ends here, since the later checks need its vocabulary entry. A known one
  // goes through all three checks, and one statement can collect a finding from each.
  void CheckStatement(size_t n, StatementIndex i) {
    std::string_view name = SchemaOrgName(dataset_.term(dataset_.ids(i).p).value);
    if (name.empty()) return;
    const Property* p = v_.FindProperty(name);
    if (!p) {
      // Must come before Unknown, or "query-input" would be reported as a misspelling.
      if (IsActionAnnotation(name)) return;
      Unknown(kUnknownProperty, "property", name, TermKind::kProperty, i, Part::kPredicate);
      return;
    }
    Lifecycle("property", name, p->superseded_by, p->pending, i, Part::kPredicate);
    CheckDomain(n, i, *p);
    CheckValue(i, *p);
  }

  // An action's "<property>-input" or "-output": schema.org's shorthand for the property's
  // PropertyValueSpecification ("query-input": "required name=q"), which search features ask for.
  bool IsActionAnnotation(std::string_view name) const {
    // The strict size comparison leaves at least one character before the suffix, so "-input"
    // alone is no annotation. The rest must be a known property: "query-input" passes if the
    // vocabulary has `query`.
    for (std::string_view suffix : {"-input", "-output"})
      if (name.size() > suffix.size() && name.ends_with(suffix))
        return v_.FindProperty(name.substr(0, name.size() - suffix.size())) != nullptr;
    return false;
  }

  // One match between any type of the node and any domain is enough, subtypes included. `types`
  // holds only types the vocabulary knows, so a node whose sole type is misspelled gets the
  // unknown-type finding and no domain finding on top.
  void CheckDomain(size_t n, StatementIndex i, const Property& p) {
    const std::vector<TypeId>& types = types_.Of(n);
    if (types.empty() || p.domains.empty()) return;
    for (TypeId t : types)
      for (TypeId d : p.domains)
        if (v_.IsA(t, d)) return;
    rdf::Diagnostic d = Finding(kPropertyOutsideDomain, rdf::Severity::kError,
                                fmt::format("The property {} is not expected on a {}; it belongs to {}.", Quote(p.name),
                                            NameList(v_, types), NameList(v_, p.domains)),
                                p.name, i, Part::kPredicate);
    // Only the first known type goes into the metadata; the description lists the others as well,
    // up to the limit of NameList.
    d.metadata["type"] = TermUrl(v_.type(types.front()).name);
    out_.Add(std::move(d));
  }

  void CheckValue(StatementIndex i, const Property& p) {
    const rdf::TermId value_id = dataset_.ids(i).o;
    const rdf::TermView val = dataset_.term(value_id);
    // Tested before the ranges, so an empty value is reported even for a property that has none,
    // and it is never also reported as out of range.
    if (val.IsLiteral() && IsBlank(val.value)) {
      out_.Add(Finding(kEmptyValue, rdf::Severity::kWarning,
                       fmt::format("The property {} has an empty value.", Quote(p.name)), p.name, i, Part::kObject));
      return;
    }
    if (p.ranges.empty()) return;
    std::string description;
    if (val.IsLiteral()) {
      // Worked out over all ranges before any is tried, because the answer for a class depends on
      // the data types beside it, whatever their order. With Duration and QuantitativeValue,
      // "PT1H30" fails as a duration and this flag then stops it from passing as a name.
      bool checked = std::any_of(p.ranges.begin(), p.ranges.end(),
                                 [&](TypeId r) { return CheckedDatatype(v_.type(r)); });
      for (TypeId r : p.ranges)
        if (LiteralFits(v_, r, val.value, checked)) return;
      description = fmt::format("The value {} of {} is not a valid {}.", Quote(val.value), Quote(p.name),
                                NameList(v_, p.ranges));
    } else {
      std::string got;
      if (NodeFits(value_id, val, p, got)) return;
      description = fmt::format("The value of {} is {}; expected {}.", Quote(p.name), got, NameList(v_, p.ranges));
    }
    rdf::Diagnostic d =
        Finding(kValueOutsideRange, rdf::Severity::kError, std::move(description), p.name, i, Part::kObject);
    d.metadata["value"] = std::string(val.value);
    if (val.IsIri()) SuggestMember(d, val.value);
    out_.Add(std::move(d));
  }

  // A mistyped member: the nearest one is suggested.
  void SuggestMember(rdf::Diagnostic& d, std::string_view iri) {
    std::string_view member = SchemaOrgName(iri);
    // No suggestion for an IRI outside schema.org, nor for a real member of the wrong enumeration,
    // which is not a spelling mistake.
    if (member.empty() || v_.FindMember(member)) return;
    std::string_view s = v_.Suggest(member, TermKind::kMember);
    if (s.empty()) return;
    d.description += fmt::format(" Did you mean {}?", Quote(s));
    d.metadata["suggestion"] = TermUrl(s);
  }

  // Whether a node value (an IRI or blank node) fits one of the property's ranges; `got`
  // describes it when it does not.
  bool NodeFits(rdf::TermId id, rdf::TermView val, const Property& p, std::string& got) {
    // The tests run from the most lenient to the most specific: a URL or Text range takes any IRI,
    // then a schema.org member is judged by its enumerations, and what remains is judged as a node
    // by its types. A blank node skips the first two.
    bool allows_url = false, allows_class = false;
    for (TypeId r : p.ranges) {
      const Type& t = v_.type(r);
      if (t.datatype) {
        if (val.IsIri() && (t.name == "URL" || t.name == "Text")) allows_url = true;
      } else {
        // Enumerations count as classes here, since they are not data types.
        allows_class = true;
      }
    }
    if (allows_url) return true;

    std::string_view local = val.IsIri() ? SchemaOrgName(val.value) : std::string_view();
    if (!local.empty()) {
      // A known member is settled in this block, either way, and never reaches the class test
      // below.
      if (const Member* m = v_.FindMember(local)) {
        for (TypeId e : m->enumerations)
          for (TypeId r : p.ranges)
            if (v_.IsA(e, r)) return true;
        got = fmt::format("the member {} of {}", Quote(local), NameList(v_, m->enumerations));
        return false;
      }
      // A schema.org IRI that is itself described in the dataset is not treated as a mistyped
      // member; its stated types decide further down.
      if (!nodes_.Find(id)) {
        // A vocabulary IRI that names no member: wrong wherever an enumeration is expected.
        bool wants_enumeration = std::any_of(p.ranges.begin(), p.ranges.end(),
                                             [&](TypeId r) { return v_.type(r).enumeration; });
        if (!wants_enumeration) return true;
        got = fmt::format("{}, which is not a member of any enumeration", Quote(val.value));
        return false;
      }
    }
    // With nothing but data types in the range, no node can fit, whatever its type.
    if (!allows_class) {
      got = val.IsIri() ? fmt::format("the resource {}", Quote(val.value)) : std::string("a node");
      return false;
    }
    const Node* target = nodes_.Find(id);
    if (!target) return true;  // a resource described elsewhere: nothing to check
    const std::vector<TypeId>& types = types_.Of(nodes_.IndexOf(*target));
    // Without a known type there is nothing to compare, so the value is accepted.
    if (types.empty()) return true;
    for (TypeId t : types)
      for (TypeId r : p.ranges)
        if (v_.IsA(t, r)) return true;
    got = fmt::format("a {}", NameList(v_, types));
    return false;
  }

  const Nodes& nodes_;
  const rdf::Dataset& dataset_;
  const NodeTypes& types_;
  const Vocabulary& v_;
  rdf::FindingList& out_;
  std::unordered_map<std::string, std::string_view> type_suggestions_, property_suggestions_;
};

}  // namespace

// These names must match the ones LiteralFits tests. If one were missing here, text that fails its
// check could still pass as the name of a class in the same range.
bool CheckedDatatype(const Type& t) {
  static constexpr std::string_view kChecked[] = {"URL",     "Date",    "DateTime", "Time",
                                                  "Number",  "Float",   "Integer",  "Boolean", "Duration"};
  return t.datatype && std::find(std::begin(kChecked), std::end(kChecked), t.name) != std::end(kChecked);
}

// The result is a view into `iri` and lives only as long as that text. Both the http and https
// spellings give the same name, and an empty result means the IRI is not a schema.org term.
std::string_view SchemaOrgName(std::string_view iri) {
  for (std::string_view base : {std::string_view("https://schema.org/"), std::string_view("http://schema.org/")})
    if (iri.starts_with(base)) {
      std::string_view name = iri.substr(base.size());
      // Only a plain local name is a term ("https://schema.org/docs/..." is a page).
      if (name.empty() || name.find_first_of("/#?") != std::string_view::npos) return {};
      return name;
    }
  return {};
}

std::string TermUrl(std::string_view name) { return fmt::format("{}{}", kSchemaOrgBase, name); }

// Entry i belongs to node i of the same `nodes`. Types the vocabulary lacks are dropped, and a
// type stated twice, say once with http and once with https, is kept once in its first position.
NodeTypes::NodeTypes(const Nodes& nodes, const Vocabulary& vocabulary) : types_(nodes.size()) {
  const rdf::Dataset& dataset = nodes.dataset();
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (StatementIndex use : nodes[i].types) {
      std::string_view name = SchemaOrgName(dataset.term(dataset.ids(use).o).value);
      if (name.empty()) continue;
      if (const Type* t = vocabulary.FindType(name)) {
        TypeId id = vocabulary.IdOf(*t);
        if (std::find(types_[i].begin(), types_[i].end(), id) == types_[i].end()) types_[i].push_back(id);
      }
    }
  }
}

// `types` must have been built from these same nodes and this vocabulary, since its positions and
// ids mean nothing with others.
void CheckTerms(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary, rdf::FindingList& out) {
  TermChecker(nodes, types, vocabulary, out).Run();
}

}  // namespace kelvane::vocab
