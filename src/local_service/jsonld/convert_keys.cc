// Member keys under an active context: expanded, given their role and cached per context.
#include "jsonld/converter.h"
#include "rdf/iri.h"

namespace kelvane::jsonld::convert {
namespace {

// Classifies object keys once per active context, so that later code can switch on a role instead
// of comparing strings. MembersOf walks an object and asks KeyOf about each key; KeyOf looks in
// the cache that CacheOf selects and, on a miss, expands the key and builds its KeyInfo with the
// help of RoleOf. A Member points into that cache, so entries must stay in place while member
// lists are in use.
Role RoleOf(std::string_view expanded) {
  if (expanded.empty()) return Role::kDropped;
  if (expanded[0] != '@' || !IsKeyword(expanded)) return Role::kProperty;
  static constexpr std::pair<std::string_view, Role> kRoles[] = {
      {"@context", Role::kContext},    {"@id", Role::kId},           {"@type", Role::kType},
      {"@graph", Role::kGraph},        {"@reverse", Role::kReverse}, {"@included", Role::kIncluded},
      {"@nest", Role::kNest},          {"@index", Role::kIndex},     {"@value", Role::kValue},
      {"@list", Role::kList},          {"@set", Role::kSet},         {"@language", Role::kLanguage},
      {"@direction", Role::kDirection}};
  for (const auto& [name, role] : kRoles)
    if (expanded == name) return role;
  return Role::kOtherKeyword;
}

}  // namespace

Converter::ContextCache& Converter::CacheOf(const CtxPtr& ctx) {
  if (ctx.get() != cached_ctx_) {
    auto [it, inserted] = caches_.try_emplace(ctx.get());
    if (inserted) {
      it->second = std::make_unique<ContextCache>();
      // The cache holds its context, so the raw pointer that keys it cannot come to mean another
      // one.
      it->second->ctx = ctx;
    }
    cached_ctx_ = ctx.get();
    cache_ = it->second.get();
  }
  return *cache_;
}

const KeyInfo& Converter::KeyOf(const CtxPtr& ctx, std::string_view key) {
  auto& keys = CacheOf(ctx).keys;
  auto it = keys.find(key);
  if (it != keys.end()) return it->second;
  KeyInfo info;
  // An expansion that is neither a keyword nor has a colon counts as no mapping: expanded stays
  // empty and the role becomes kDropped.
  if (auto e = ExpandIri(*ctx, key, true, false); e && (IsKeyword(*e) || e->find(':') != std::string::npos))
    info.expanded = std::move(*e);
  info.role = RoleOf(info.expanded);
  const TermDefinition* def = ctx->Find(key);
  // A term mapped to null has a definition, so it is dropped silently; only an unknown word gets
  // the warning in MembersOf.
  info.undefined = info.expanded.empty() && def == nullptr && !HasKeywordForm(key);
  info.def = def && !def->null ? def : nullptr;
  if (info.role == Role::kProperty && info.expanded.starts_with("_:")) {
    Resource(info.expanded, JsonValue(), info.predicate);  // kept only for generalized RDF
  } else if (info.role == Role::kProperty) {
    info.predicate.AssignIri(info.expanded);
    // The IRI is checked as the entry is built, so a bad predicate is reported once per context
    // and key, not at each use.
    info.valid_predicate = ValidIri(info.predicate);
  }
  return keys.emplace(std::string(key), std::move(info)).first->second;
}

Members Converter::MembersOf(const CtxPtr& ctx, JsonValue obj) {
  Members out = members_.Take();
  out->reserve(obj.size());
  for (size_t i = 0; i < obj.size(); ++i) {
    JsonValue key = obj.Key(i);
    const KeyInfo& info = KeyOf(ctx, key.String());
    if (info.undefined)
      Report("undefined term", rdf::Severity::kWarning,
             "\"" + std::string(key.String()) + "\" is not defined by the context and is not an IRI; it is left out",
             key);
    out->push_back(Member{key, obj.Value(i), &info});
  }
  return out;
}

}  // namespace kelvane::jsonld::convert
