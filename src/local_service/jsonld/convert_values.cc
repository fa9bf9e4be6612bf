// Property values: containers, value objects, native and typed literals, language maps.
#include "jsonld/converter.h"

#include <algorithm>
#include <cctype>

#include "core/strings.h"
#include "jsonld/canonical_json.h"
#include "rdf/iri.h"

namespace kelvane::jsonld::convert {

namespace {

// Turns the JSON value of a property into objects appended to an ObjectList, from which the caller
// makes statements. Values chooses by the term's type and container; what no container claims
// reaches ValueItem, which tells scalars, value objects, lists, sets and nodes apart. Scalar and
// ValueObject write the literal into a slot taken beforehand, and on false that slot is dropped,
// so a bad value adds no object. Nested nodes and strings with a direction may emit statements of
// their own on the way, before the statement that refers to them. Several methods share iri_ as
// scratch space, so its content does not survive a call to another one.
bool IsDatatype(std::string_view type) {
  return !type.empty() && type != "@id" && type != "@vocab" && type != "@none" && type != "@json";
}

// "0", or an optional minus and 1 to 15 digits without a leading zero.
bool IsPlainInteger(std::string_view text) {
  if (text == "0") return true;
  // After the minus, "0" is refused by the next line, so "-0" is not plain, and neither are "1.0"
  // and "1e3". NativeLiteral sends these through a double.
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty() || text.size() > 15 || text[0] == '0') return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// BCP 47's form: 1 to 8 letters, then subtags of 1 to 8 letters or digits.
bool WellFormedLanguage(std::string_view tag) {
  // The loop runs one step past the end, so that the last subtag is measured like the others. An
  // empty tag fails there at once, with n at 0.
  for (size_t at = 0, n = 0; at <= tag.size(); ++at, ++n) {
    if (at == tag.size() || tag[at] == '-') {
      if (n == 0 || n > 8) return false;
      // The loop's ++n wraps this to 0 for the next subtag. In "en-us" the hyphen is met with n at
      // 2, and "u" then starts again at 0.
      n = static_cast<size_t>(-1);
      continue;
    }
    auto c = static_cast<unsigned char>(tag[at]);
    // Digits count only after the first hyphen: "de-1996" passes and "d1" fails. Without a hyphen,
    // find gives npos, which no position exceeds.
    if (!(std::isalpha(c) || (at > tag.find('-') && std::isdigit(c)))) return false;
  }
  return true;
}

constexpr std::string_view kRdfJson = "http://www.w3.org/1999/02/22-rdf-syntax-ns#JSON";

}  // namespace

void Converter::JsonLiteral(JsonValue v, Term& out) {
  // iri_ serves as a plain text buffer here, so any IRI it held is lost.
  iri_.clear();
  AppendCanonicalJson(v, iri_);
  out.AssignLiteral(iri_, kRdfJson);
}

void Converter::Values(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue v, const Graph& g,
                       size_t depth, ObjectList& out) {
  // This comes before the null test, so a null under a "@json" term is a literal and not an absent
  // value.
  if (def && def->type == "@json") {  // the whole value is the literal, whatever its shape
    Object& o = out.Add();
    JsonLiteral(v, o.term);
    o.range = R(v);
    return;
  }
  if (v.IsNull()) return;
  if (container & kContainerList) {
    // An explicit list object already is the list; passing it to List would make it the single
    // item of another one.
    if (v.IsObject() && IsListObject(*ctx, v)) {
      ValueItem(ctx, def, v, g, depth, out);
    } else {
      List(ctx, def, v, g, depth, out);
    }
    return;
  }
  // Only an object can be a map. An array or scalar under a map container falls through and is
  // read as ordinary values.
  if (v.IsObject() && (container & kContainerLanguage)) {
    LanguageMap(*ctx, v, out);
    return;
  }
  if (v.IsObject() && (container & (kContainerIndex | kContainerId | kContainerType))) {
    MapValues(ctx, def, container, v, g, depth, out);
    return;
  }
  if (container & kContainerGraph) {
    for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n; ++i)
      GraphValue(ctx, v.IsArray() ? v[i] : v, nullptr, nullptr, g, depth, out);
    return;
  }
  if (v.IsArray()) {
    // A map container applies to the value itself, not to the objects of an array.
    uint8_t items = container & ~(kContainerLanguage | kContainerIndex | kContainerId | kContainerType);
    // The recursion flattens arrays within arrays, and it applies the "@json" and null tests to
    // each item.
    for (size_t i = 0; i < v.size() && !stop_.stopped(); ++i) Values(ctx, def, items, v[i], g, depth, out);
    return;
  }
  ValueItem(ctx, def, v, g, depth, out);
}

// Looks at the value itself or at the items of one array, without descending further. Property
// calls it before converting anything, so it must not emit or report.
bool Converter::HasList(const ActiveContext& ctx, const TermDefinition* def, JsonValue v) {
  if (def && (def->container & kContainerList)) return true;
  for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n; ++i) {
    JsonValue item = v.IsArray() ? v[i] : v;
    if (item.IsObject() && IsListObject(ctx, item)) return true;
  }
  return false;
}

bool Converter::IsListObject(const ActiveContext& ctx, JsonValue v) {
  // Each key is expanded, so an alias of "@list" counts too.
  for (size_t i = 0; i < v.size(); ++i)
    if (auto e = ExpandIri(ctx, v.Key(i).String(), true, false); e && *e == "@list") return true;
  return false;
}

void Converter::ValueItem(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth,
                          ObjectList& out, const NodeExtras* extras) {
  if (v.IsNull() || Stopped()) return;
  if (v.IsArray()) {
    Values(ctx, def, kContainerNone, v, g, depth, out);
    return;
  }
  if (!v.IsObject()) {
    // The slot is taken first so that Scalar can write the term in place. Dropping it on failure
    // leaves the size as it was, which is how List notices an item that gave nothing.
    Object& o = out.Add();
    if (Scalar(*ctx, def, v, g, o.term)) {
      o.range = R(v);
    } else {
      out.DropLast();
    }
    return;
  }
  // With extras the item comes from a map, and MapValues has already chosen its context; stepping
  // back again would undo that choice.
  CtxPtr node_ctx = extras ? ctx : NodeContext(ctx, def, v);
  // Looked up by its literal name, since the keys cannot be expanded until this context has been
  // applied. The members are then read under the new context.
  if (JsonValue local = v.Find("@context"); local.valid()) {
    auto applied = Apply(node_ctx, local);
    if (!applied) return;
    AddNode(*applied, v, *MembersOf(*applied, v), g, depth + 1, out, extras);
    return;
  }
  // The members are read in ctx first, because value, list and set objects keep the context of the
  // property; only a node moves on to node_ctx.
  Members members = MembersOf(ctx, v);
  // A map with "@language" alone says nothing.
  if (!members->empty() && std::all_of(members->begin(), members->end(), [](const Member& m) {
        return m.role() == Role::kLanguage || m.role() == Role::kDropped;
      }) && std::any_of(members->begin(), members->end(), [](const Member& m) { return m.role() == Role::kLanguage; }))
    return;
  // The first key that settles the kind of object ends the search. If none does, the object is a
  // node.
  for (const Member& m : *members) {
    if (m.role() == Role::kValue && extras && extras->index_predicate) {
      Report("invalid value object", rdf::Severity::kError, "a property-valued index cannot add to a value object", v);
      return;
    }
    if (m.role() == Role::kValue) {
      Object& o = out.Add();
      if (ValueObject(*ctx, *members, v, g, o.term)) {
        o.range = R(v);
      } else {
        out.DropLast();
      }
      return;
    }
    if (m.role() == Role::kList) {
      if (members->size() > 1 && std::any_of(members->begin(), members->end(), [](const Member& x) {
            return x.role() != Role::kDropped && x.role() != Role::kList && x.role() != Role::kIndex;
          })) {
        Report("invalid set or list object", rdf::Severity::kError,
               "a list object may hold only \"@list\" and \"@index\"", v);
        return;
      }
      List(ctx, def, m.value, g, depth, out);
      return;
    }
    if (m.role() == Role::kSet) {
      // A set adds nothing of its own: its contents join `out` as if they stood there directly,
      // and the container is not applied to them a second time.
      Values(ctx, def, kContainerNone, m.value, g, depth, out);
      return;
    }
  }
  if (node_ctx != ctx) {
    // Under the other context the keys may mean something else, so the members gathered above
    // cannot be used for the node.
    AddNode(node_ctx, v, *MembersOf(node_ctx, v), g, depth + 1, out, extras);
    return;
  }
  AddNode(ctx, v, *members, g, depth + 1, out, extras);
}

void Converter::AddNode(const CtxPtr& ctx, JsonValue v, const std::vector<Member>& members, const Graph& g,
                        size_t depth, ObjectList& out, const NodeExtras* extras) {
  // The slot is taken before the node's own statements are made: they use lists of deeper
  // levels, never `out`, so the slot stays where it is.
  Object& o = out.Add();
  if (Node(ctx, v, members, g, depth, o.term, extras)) {
    o.range = R(v);
  } else {
    out.DropLast();
  }
}

void Converter::LanguageMap(const ActiveContext& ctx, JsonValue v, ObjectList& out) {
  for (size_t i = 0; i < v.size(); ++i) {
    std::string_view key = v.Key(i).String();
    auto expanded = ExpandIri(ctx, key, true, false);
    // Tags are lowercased, so "EN" and "en" give the same literal. A key that expands to "@none"
    // gives a string without a language.
    std::string language = (expanded && *expanded == "@none") ? std::string() : AsciiLower(key);
    JsonValue val = v.Value(i);
    for (size_t j = 0, n = val.IsArray() ? val.size() : 1; j < n; ++j) {
      JsonValue s = val.IsArray() ? val[j] : val;
      if (s.IsNull()) continue;
      if (!s.IsString()) {
        Report("invalid language map value", rdf::Severity::kError, "values of a language map must be strings", s);
        continue;
      }
      Object& o = out.Add();
      o.term.AssignLiteral(s.String(), rdf::kXsdString, language);
      o.range = R(s);
    }
  }
}

void Converter::NativeLiteral(JsonValue v, std::string_view type, Term& out) {
  // Keywords such as "@id" are no datatypes: a number under an "@id" term keeps its native type.
  bool typed = IsDatatype(type);
  if (v.IsBool()) {
    out.AssignLiteral(v.Bool() ? "true" : "false", typed ? type : rdf::kXsdBoolean);
    return;
  }
  // Only xsd:double rules out the shortcut below, because its lexical form differs from the digits
  // as written. With another datatype, 5 stays "5" and takes that type.
  const bool as_double = typed && type == rdf::kXsdDouble;
  // An integer of up to 15 digits as written is its own canonical form (JSON allows no
  // leading zeros), with no round trip through a double.
  if (std::string_view text = v.NumberText(); !as_double && IsPlainInteger(text)) {
    out.AssignLiteral(text, typed ? type : rdf::kXsdInteger);
    return;
  }
  bool is_integer = false;
  std::string lexical = NumberLexical(v.Number(), as_double, &is_integer);
  // The term's datatype wins. Without one, is_integer, set by NumberLexical, decides between
  // integer and double.
  out.AssignLiteral(lexical, typed ? type : (is_integer ? rdf::kXsdInteger : rdf::kXsdDouble));
}

bool Converter::Scalar(const ActiveContext& ctx, const TermDefinition* def, JsonValue v, const Graph& g, Term& out) {
  std::string_view type = def ? std::string_view(def->type) : std::string_view();
  // Numbers and booleans are never expanded as IRIs, whatever the term's type, so this path cannot
  // fail.
  if (!v.IsString()) {
    NativeLiteral(v, type, out);
    return true;
  }
  std::string_view s = v.String();
  if (type == "@id" || type == "@vocab") {
    // Only "@vocab" lets the string be looked up as a term. A string that cannot be expanded, or
    // that gives a keyword, returns false without a report.
    if (!ExpandIriInto(ctx, s, type == "@vocab", true, iri_) || IsKeyword(iri_)) return false;
    return Resource(iri_, v, out);
  }
  if (IsDatatype(type)) {
    out.AssignLiteral(s, type);
    return true;
  }
  // has_language separates "not stated" from "stated as none": a term with an empty language of
  // its own blocks the default of the context.
  const std::string& language = (def && def->has_language) ? def->language : ctx.language();
  const std::string& direction = (def && def->has_direction) ? def->direction : ctx.direction();
  DirectedString(s, language, direction, g, out);
  return true;
}

void Converter::DirectedString(std::string_view value, std::string_view language, std::string_view direction,
                               const Graph& g, Term& out) {
  // Without a direction the configured form does not matter, and the string stays an ordinary
  // literal.
  RdfDirection form = direction.empty() ? RdfDirection::kNone : options_.jsonld.rdf_direction;
  if (form == RdfDirection::kNone) {
    out.AssignLiteral(value, rdf::kXsdString, language);
  } else if (form == RdfDirection::kI18nDatatype) {
    // Language "en" with "rtl" ends in "#en_rtl"; without a language it ends in "#_rtl". The
    // language lives on only inside the datatype.
    std::string datatype = "https://www.w3.org/ns/i18n#" + AsciiLower(language) + "_" + std::string(direction);
    out.AssignLiteral(value, datatype);
  } else {
    static const Term kValue = Term::Iri(std::string(rdf::kRdf) + "value");
    static const Term kLanguage = Term::Iri(std::string(rdf::kRdf) + "language");
    static const Term kDirection = Term::Iri(std::string(rdf::kRdf) + "direction");
    // Here `out` becomes a blank node rather than a literal. The string, its language if there is
    // one, and its direction are emitted as statements about that node, in the same graph as the
    // statement that will use it.
    blanks_.NextInto(iri_);
    out.AssignBlank(iri_);
    Term literal;
    literal.AssignLiteral(value, rdf::kXsdString);
    Emit(out, {}, kValue, {}, literal, {}, g);
    if (!language.empty()) {
      literal.AssignLiteral(AsciiLower(language), rdf::kXsdString);
      Emit(out, {}, kLanguage, {}, literal, {}, g);
    }
    literal.AssignLiteral(direction, rdf::kXsdString);
    Emit(out, {}, kDirection, {}, literal, {}, g);
  }
}

namespace {

// The members of a value object, each checked for its kind of JSON value.
struct ValueParts {
  // A member that is absent stays invalid, which the checks below tell apart from one that is
  // present.
  JsonValue value, type, language, direction;
};

}  // namespace

bool Converter::ValueObject(const ActiveContext& ctx, const std::vector<Member>& members, JsonValue obj, const Graph& g,
                            Term& out) {
  ValueParts p;
  for (const Member& m : members) {
    switch (m.role()) {
      case Role::kValue: p.value = m.value; break;
      case Role::kType: p.type = m.value; break;
      case Role::kLanguage: p.language = m.value; break;
      case Role::kDirection: p.direction = m.value; break;
      case Role::kIndex:
        if (!m.value.IsString()) {
          Report("invalid @index value", rdf::Severity::kError, "the value of \"@index\" must be a string", m.value);
          return false;
        }
        break;
      case Role::kDropped: break;
      default:
        Report("invalid value object", rdf::Severity::kError,
               "\"" + std::string(m.key.String()) + "\" is not allowed in a value object", m.key);
        return false;
    }
  }
  // Tested before the type is expanded, so the pairing is refused even when the type is "@json".
  if (p.type.valid() && (p.language.valid() || p.direction.valid())) {
    Report("invalid value object", rdf::Severity::kError,
           std::string("a value object cannot have both \"@type\" and ") +
               (p.language.valid() ? "\"@language\"" : "\"@direction\""),
           obj);
    return false;
  }
  std::string datatype;
  if (p.type.valid()) {
    auto iri = p.type.IsString() ? ExpandIri(ctx, p.type.String(), true, true) : std::nullopt;
    // Returns before the shape of "@value" is tested, since a JSON literal may hold an array, an
    // object or null.
    if (iri && *iri == "@json") {
      JsonLiteral(p.value, out);
      return true;
    }
    if (!iri || !rdf::IsAbsoluteIri(*iri)) {
      Report("invalid typed value", rdf::Severity::kError, "the \"@type\" of a value must be an absolute IRI", p.type);
      return false;
    }
    datatype = *iri;
  }
  // A null value means no object at all, so it is left out without a report.
  if (p.value.IsNull()) return false;
  if (p.value.IsArray() || p.value.IsObject()) {
    Report("invalid value object value", rdf::Severity::kError, "\"@value\" must be a string, a number or a boolean",
           p.value);
    return false;
  }
  if (p.language.valid() || p.direction.valid()) return LanguageValue(p.value, p.language, p.direction, g, out);
  if (!p.value.IsString()) {
    // An empty datatype lets the native type through: true becomes an xsd:boolean, and with a
    // datatype it takes that one.
    NativeLiteral(p.value, datatype, out);
    return true;
  }
  out.AssignLiteral(p.value.String(), datatype.empty() ? rdf::kXsdString : std::string_view(datatype));
  return true;
}

bool Converter::LanguageValue(JsonValue value, JsonValue language, JsonValue direction, const Graph& g, Term& out) {
  if (language.valid() && !language.IsString()) {
    Report("invalid language-tagged string", rdf::Severity::kError, "\"@language\" must be a string", language);
    return false;
  }
  // A null direction is accepted and counts as none, while a null language has already been
  // refused above as not a string.
  if (direction.valid() && !direction.IsNull() &&
      !(direction.IsString() && (direction.String() == "ltr" || direction.String() == "rtl"))) {
    Report("invalid base direction", rdf::Severity::kError, "\"@direction\" must be \"ltr\" or \"rtl\"", direction);
    return false;
  }
  if (!value.IsString()) {
    Report("invalid language-tagged value", rdf::Severity::kError, "a value with a language must be a string", value);
    return false;
  }
  std::string lang = language.valid() ? AsciiLower(language.String()) : std::string();
  // An empty language skips the test and gives a string without a tag. A malformed tag is only a
  // warning, but the value is still left out.
  if (!lang.empty() && !WellFormedLanguage(lang)) {
    Report("invalid language tag", rdf::Severity::kWarning,
           "\"" + std::string(language.String()) + "\" is not a language tag; the statement is left out", language);
    return false;
  }
  std::string_view dir = direction.valid() && direction.IsString() ? direction.String() : std::string_view();
  DirectedString(value.String(), lang, dir, g, out);
  return true;
}

}  // namespace kelvane::jsonld::convert
