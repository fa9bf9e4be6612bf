#include "vocab/term_checks.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/strings.h"
#include "vocab/lexical.h"

namespace kelvane::vocab {

namespace {

constexpr size_t kMaxListed = 6;  // names listed in a description before "..."

std::string NameList(const Vocabulary& v, const std::vector<TypeId>& ids) {
  std::vector<std::string_view> names;
  for (TypeId id : ids) names.push_back(v.type(id).name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (size_t i = 0; i < names.size() && i < kMaxListed; ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  if (names.size() > kMaxListed) out += ", ...";
  return out;
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Data types whose values have a lexical form to check.
bool CheckedDatatype(const Type& t) {
  static constexpr std::string_view kChecked[] = {"URL",     "Date",    "DateTime", "Time",
                                                  "Number",  "Float",   "Integer",  "Boolean", "Duration"};
  return t.datatype && std::find(std::begin(kChecked), std::end(kChecked), t.name) != std::end(kChecked);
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
    std::string_view name = SchemaOrgName(text);
    if (name.empty()) name = text;
    const Member* m = v.FindMember(name);
    if (!m) return false;
    return std::any_of(m->enumerations.begin(), m->enumerations.end(), [&](TypeId e) { return v.IsA(e, r); });
  }
  return !range_has_checked_datatype;
}

enum class Fit { kYes, kNo };

class TermChecker {
 public:
  TermChecker(const Input& input, const NodeIndex& index, const Vocabulary& v, std::vector<Finding>& out)
      : input_(input), index_(index), v_(v), out_(out) {}

  void Run() {
    for (size_t n = 0; n < input_.nodes.size(); ++n) {
      const Node& node = input_.nodes[n];
      for (const TypeUse& use : node.types) CheckType(n, use);
      for (const Statement& st : node.statements) CheckStatement(n, st);
    }
  }

 private:
  Finding& Add(std::string_view kind, Severity sev, std::string description, std::string_view term, size_t node,
               size_t origin, Span span, Finding::Part part) {
    Finding& f = out_.emplace_back();
    f.kind = kind;
    f.severity = sev;
    f.description = std::move(description);
    f.metadata.emplace_back("term", fmt::format("{}{}", kSchemaOrgBase, term));
    f.links.push_back({fmt::format("schema.org: {}", term), TermUrl(term)});
    f.span = span;
    f.node = node;
    f.origin = origin;
    f.part = part;
    return f;
  }

  std::string_view Suggestion(std::string_view name, TermKind kind) {
    auto& cache = kind == TermKind::kType ? type_suggestions_ : property_suggestions_;
    auto it = cache.find(std::string(name));
    if (it == cache.end()) it = cache.emplace(std::string(name), v_.Suggest(name, kind)).first;
    return it->second;
  }

  void Unknown(std::string_view kind, std::string_view what, std::string_view name, TermKind term_kind, size_t node,
               size_t origin, Span span, Finding::Part part) {
    std::string_view suggestion = Suggestion(name, term_kind);
    std::string description = fmt::format("Unknown {} {} in the schema.org vocabulary.", what, Quote(name));
    if (!suggestion.empty()) description += fmt::format(" Did you mean {}?", Quote(suggestion));
    Finding& f = Add(kind, Severity::kError, std::move(description), name, node, origin, span, part);
    if (!suggestion.empty()) {
      f.metadata.emplace_back("suggestion", fmt::format("{}{}", kSchemaOrgBase, suggestion));
      f.links.push_back({fmt::format("schema.org: {}", suggestion), TermUrl(suggestion)});
    }
  }

  void Lifecycle(std::string_view what, std::string_view name, const std::vector<std::string_view>& superseded_by,
                 bool pending, size_t node, size_t origin, Span span, Finding::Part part) {
    if (!superseded_by.empty()) {
      std::string by;
      for (std::string_view s : superseded_by) {
        if (!by.empty()) by += " or ";
        by += Quote(s);
      }
      Finding& f = Add(kSupersededTerm, Severity::kWarning,
                       fmt::format("The {} {} is superseded; use {} instead.", what, Quote(name), by), name, node,
                       origin, span, part);
      f.metadata.emplace_back("supersededBy", fmt::format("{}{}", kSchemaOrgBase, superseded_by.front()));
    }
    if (pending)
      Add(kPendingTerm, Severity::kWarning,
          fmt::format("The {} {} is pending: it may still change or be withdrawn.", what, Quote(name)), name, node,
          origin, span, part);
  }

  void CheckType(size_t n, const TypeUse& use) {
    std::string_view name = SchemaOrgName(use.iri);
    if (name.empty()) return;
    const Type* t = v_.FindType(name);
    if (!t) {
      Unknown(kUnknownType, "type", name, TermKind::kType, n, use.origin, use.span, Finding::Part::kObject);
      return;
    }
    Lifecycle("type", name, t->superseded_by, t->pending, n, use.origin, use.span, Finding::Part::kObject);
  }

  void CheckStatement(size_t n, const Statement& st) {
    std::string_view name = SchemaOrgName(st.property);
    if (name.empty()) return;
    const Property* p = v_.FindProperty(name);
    if (!p) {
      Unknown(kUnknownProperty, "property", name, TermKind::kProperty, n, st.origin, st.property_span,
              Finding::Part::kPredicate);
      return;
    }
    Lifecycle("property", name, p->superseded_by, p->pending, n, st.origin, st.property_span,
              Finding::Part::kPredicate);
    CheckDomain(n, st, *p);
    CheckValue(n, st, *p);
  }

  void CheckDomain(size_t n, const Statement& st, const Property& p) {
    const std::vector<TypeId>& types = index_.TypesOf(n);
    if (types.empty() || p.domains.empty()) return;
    for (TypeId t : types)
      for (TypeId d : p.domains)
        if (v_.IsA(t, d)) return;
    Finding& f = Add(kPropertyOutsideDomain, Severity::kError,
                     fmt::format("The property {} is not expected on a {}; it belongs to {}.", Quote(p.name),
                                 NameList(v_, types), NameList(v_, p.domains)),
                     p.name, n, st.origin, st.property_span, Finding::Part::kPredicate);
    f.metadata.emplace_back("type", fmt::format("{}{}", kSchemaOrgBase, v_.type(types.front()).name));
  }

  void CheckValue(size_t n, const Statement& st, const Property& p) {
    const Value& val = st.value;
    if (val.kind == ValueKind::kLiteral && IsBlank(val.text)) {
      Add(kEmptyValue, Severity::kWarning, fmt::format("The property {} has an empty value.", Quote(p.name)), p.name,
          n, st.origin, val.span, Finding::Part::kObject);
      return;
    }
    if (p.ranges.empty()) return;
    std::string description;
    if (val.kind == ValueKind::kLiteral) {
      bool checked = std::any_of(p.ranges.begin(), p.ranges.end(),
                                 [&](TypeId r) { return CheckedDatatype(v_.type(r)); });
      for (TypeId r : p.ranges)
        if (LiteralFits(v_, r, val.text, checked)) return;
      description = fmt::format("The value {} of {} is not a valid {}.", Quote(val.text), Quote(p.name),
                                NameList(v_, p.ranges));
    } else {
      std::string got;
      if (NodeFits(val, p, got)) return;
      description = fmt::format("The value of {} is {}; expected {}.", Quote(p.name), got, NameList(v_, p.ranges));
    }
    Finding& f = Add(kValueOutsideRange, Severity::kError, std::move(description), p.name, n, st.origin, val.span,
                     Finding::Part::kObject);
    f.metadata.emplace_back("value", std::string(val.text));
    if (val.kind == ValueKind::kIri) {
      // A mistyped member: suggest the nearest one.
      std::string_view member = SchemaOrgName(val.text);
      if (!member.empty() && !v_.FindMember(member)) {
        std::string_view s = v_.Suggest(member, TermKind::kMember);
        if (!s.empty()) {
          f.description += fmt::format(" Did you mean {}?", Quote(s));
          f.metadata.emplace_back("suggestion", fmt::format("{}{}", kSchemaOrgBase, s));
        }
      }
    }
  }

  // Whether a node value (an IRI or blank node) fits one of the property's ranges; `got`
  // describes it when it does not.
  bool NodeFits(const Value& val, const Property& p, std::string& got) {
    bool allows_url = false, allows_class = false;
    for (TypeId r : p.ranges) {
      const Type& t = v_.type(r);
      if (t.datatype) {
        if (val.kind == ValueKind::kIri && (t.name == "URL" || t.name == "Text")) allows_url = true;
      } else {
        allows_class = true;
      }
    }
    if (allows_url) return true;

    std::string_view local = val.kind == ValueKind::kIri ? SchemaOrgName(val.text) : std::string_view();
    if (!local.empty()) {
      if (const Member* m = v_.FindMember(local)) {
        for (TypeId e : m->enumerations)
          for (TypeId r : p.ranges)
            if (v_.IsA(e, r)) return true;
        got = fmt::format("the member {} of {}", Quote(local), NameList(v_, m->enumerations));
        return false;
      }
      if (!index_.Find(val.kind, val.text)) {
        // A vocabulary IRI that names no member: wrong wherever an enumeration is expected.
        bool wants_enumeration = std::any_of(p.ranges.begin(), p.ranges.end(),
                                             [&](TypeId r) { return v_.type(r).enumeration; });
        if (!wants_enumeration) return true;
        got = fmt::format("{}, which is not a member of any enumeration", Quote(val.text));
        return false;
      }
    }
    if (!allows_class) {
      got = val.kind == ValueKind::kIri ? fmt::format("the resource {}", Quote(val.text)) : std::string("a node");
      return false;
    }
    const Node* target = index_.Find(val.kind, val.text);
    if (!target) return true;  // a resource described elsewhere: nothing to check
    const std::vector<TypeId>& types = index_.TypesOf(index_.IndexOf(*target));
    if (types.empty()) return true;
    for (TypeId t : types)
      for (TypeId r : p.ranges)
        if (v_.IsA(t, r)) return true;
    got = fmt::format("a {}", NameList(v_, types));
    return false;
  }

  const Input& input_;
  const NodeIndex& index_;
  const Vocabulary& v_;
  std::vector<Finding>& out_;
  std::unordered_map<std::string, std::string_view> type_suggestions_, property_suggestions_;
};

}  // namespace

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

NodeIndex::NodeIndex(const Input& input, const Vocabulary& vocabulary) : input_(input) {
  types_.resize(input.nodes.size());
  for (size_t i = 0; i < input.nodes.size(); ++i) {
    const Node& n = input.nodes[i];
    (n.kind == ValueKind::kIri ? iris_ : blanks_).emplace(n.id, i);
    for (const TypeUse& use : n.types) {
      std::string_view name = SchemaOrgName(use.iri);
      if (name.empty()) continue;
      if (const Type* t = vocabulary.FindType(name)) {
        TypeId id = vocabulary.IdOf(*t);
        if (std::find(types_[i].begin(), types_[i].end(), id) == types_[i].end()) types_[i].push_back(id);
      }
    }
  }
}

const Node* NodeIndex::Find(ValueKind kind, std::string_view id) const {
  const auto& map = kind == ValueKind::kIri ? iris_ : blanks_;
  auto it = map.find(id);
  return it == map.end() ? nullptr : &input_.nodes[it->second];
}

void CheckTerms(const Input& input, const NodeIndex& index, const Vocabulary& vocabulary, std::vector<Finding>& out) {
  TermChecker(input, index, vocabulary, out).Run();
}

}  // namespace kelvane::vocab
