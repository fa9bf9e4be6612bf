// Node objects: the subject, type-scoped contexts, and the statements of each property.
#include "jsonld/converter.h"

#include <algorithm>

#include "rdf/iri.h"

namespace kelvane::jsonld::convert {

// Converts one node object into statements about its subject. Node first settles the context from
// the node's types, then the subject from "@id", a map key or a fresh blank node, and only then
// lets Properties send each member to its handler by role. Property and Reverse collect objects
// through Values, which may come back to Node for nested objects, so depth is checked on entry.
// Two contexts travel together: one for the properties, and the one from before the type-scoped
// contexts, in which type names are expanded. False from Node means that the caller must not use
// the subject.
bool Converter::Node(const CtxPtr& ctx, JsonValue obj, const std::vector<Member>& members, const Graph& g, size_t depth,
                     Term& subject, const NodeExtras* extras) {
  if (Stopped()) return false;
  // A node at exactly max_depth is still converted. The flag keeps a document with many nodes
  // below the limit to one report.
  if (depth > options_.max_depth) {
    if (!too_deep_reported_)
      Report("too deep", rdf::Severity::kError,
             "node objects are nested more than " + std::to_string(options_.max_depth) +
                 " levels deep; the deeper ones are left out",
             obj);
    too_deep_reported_ = true;
    return false;
  }
  // Type-scoped contexts apply to the node's own properties.
  CtxPtr props_ctx = ctx;
  for (const Member& m : members) {
    if (m.role() != Role::kType) continue;
    std::vector<std::string_view> types;
    if (m.value.IsString()) types.push_back(m.value.String());
    for (size_t i = 0; m.value.IsArray() && i < m.value.size(); ++i)
      if (m.value[i].IsString()) types.push_back(m.value[i].String());
    // Contexts are applied in the byte order of the type names as written, not in document order:
    // for ["B", "A"], A comes first and B can override it.
    std::sort(types.begin(), types.end());
    for (std::string_view t : types) {
      // Definitions come from ctx, not from props_ctx, so the context of one type cannot change
      // what the next type name means.
      const TermDefinition* def = ctx->Find(t);
      if (def && def->context.valid()) {
        ContextFlags flags = ScopedFlags(*def, false);
        // Without propagation the result ends at this node: NodeContext takes nested nodes back to
        // the previous context.
        flags.propagate = false;
        auto applied = Apply(props_ctx, def->context, flags, true);
        if (!applied) return false;
        props_ctx = *applied;
      }
    }
  }
  std::optional<Members> scoped;
  // The members passed in were classified under ctx. Under another context the same key may have a
  // different role or predicate, so the object is read again.
  if (props_ctx != ctx) scoped.emplace(MembersOf(props_ctx, obj));
  const std::vector<Member>& props = scoped ? **scoped : members;

  JsonValue id;
  // The subject must be known before any property is handled, since the statements name it and
  // "@id" may come last or sit inside "@nest".
  if (!SubjectId(props_ctx, props, id)) return false;
  bool has_subject = id.valid();
  if (has_subject) {
    if (!id.IsString()) {
      Report("invalid @id value", rdf::Severity::kError, "the value of \"@id\" must be a string", id);
      return false;
    }
    if (!ExpandIriInto(*props_ctx, id.String(), false, true, iri_)) {
      Report("invalid @id value", rdf::Severity::kError, "\"" + std::string(id.String()) + "\" is not an IRI", id);
      return false;
    }
    // iri_ is a scratch buffer shared by the converter's methods, so its content is turned into a
    // term before anything else writes to it.
    if (!Resource(iri_, id, subject)) return false;
  }
  // An explicit "@id" wins over the key of an id map; the key is used only when the node has none.
  if (!has_subject && extras && extras->subject) {
    subject = *extras->subject;
  } else if (!has_subject) {
    blanks_.NextInto(iri_);
    subject.AssignBlank(iri_);
  }
  if (extras) AddExtras(*extras, subject, R(obj), g);
  Properties(props_ctx, ctx, props, subject, R(obj), g, depth);
  return true;
}

// `id` carries the finding through the recursion, so an "@id" of the node and another inside
// "@nest" collide just as two on one level do.
bool Converter::SubjectId(const CtxPtr& ctx, const std::vector<Member>& members, JsonValue& id) {
  for (const Member& m : members) {
    if (m.role() == Role::kId) {
      if (id.valid()) {
        Report("colliding keywords", rdf::Severity::kError, "a node object has more than one \"@id\"", m.key);
        return false;
      }
      id = m.value;
    } else if (m.role() == Role::kNest) {
      // The members of a nested object are the node's own, its "@id" among them.
      CtxPtr nest_ctx = NestContext(ctx, m);
      for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
        JsonValue nested = m.value.IsArray() ? m.value[i] : m.value;
        if (nested.IsObject() && !SubjectId(nest_ctx, *MembersOf(nest_ctx, nested), id)) return false;
      }
    }
  }
  return true;
}

// SubjectId and Nest both get their context here, so they read the keys of a nested object alike.
// If the scoped context fails, both go on with ctx.
CtxPtr Converter::NestContext(const CtxPtr& ctx, const Member& m) {
  const TermDefinition* def = m.info->def;
  if (!def || !def->context.valid()) return ctx;
  auto applied = Apply(ctx, def->context, ScopedFlags(*def, true), true);
  return applied ? *applied : ctx;
}

void Converter::Nest(const CtxPtr& ctx, const CtxPtr& type_ctx, const Member& m, const Term& subject, SourceRange sr,
                     const Graph& g, size_t depth) {
  CtxPtr nest_ctx = NestContext(ctx, m);
  for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
    JsonValue nested = m.value.IsArray() ? m.value[i] : m.value;
    // A value that is no object gets an empty list, just so that the test below can run; it is
    // then rejected.
    Members members = nested.IsObject() ? MembersOf(nest_ctx, nested) : members_.Take();
    bool value =
        std::any_of(members->begin(), members->end(), [](const Member& x) { return x.role() == Role::kValue; });
    if (!nested.IsObject() || value) {
      Report("invalid @nest value", rdf::Severity::kError, "the value of \"@nest\" must be an object, not a value",
             nested);
      continue;
    }
    // The subject stays the same, and depth does not grow: nesting groups properties without
    // making a node.
    Properties(nest_ctx, type_ctx, *members, subject, sr, g, depth);
  }
}

void Converter::AddExtras(const NodeExtras& extras, const Term& subject, SourceRange sr, const Graph& g) {
  static const Term kType = Term::Iri(std::string(rdf::kRdfType));
  if (extras.type) Emit(subject, sr, kType, {}, *extras.type, {}, g);
  if (extras.index_predicate) Emit(subject, sr, *extras.index_predicate, {}, extras.index_value, {}, g);
}

void Converter::Properties(const CtxPtr& ctx, const CtxPtr& type_ctx, const std::vector<Member>& members,
                           const Term& subject, SourceRange sr, const Graph& g, size_t depth) {
  for (const Member& m : members) {
    switch (m.role()) {
      case Role::kDropped:
      case Role::kId:
      // SubjectId has already read "@id", and "@index" makes no statement.
      case Role::kContext:
      case Role::kIndex:
        break;
      case Role::kType:
        Types(type_ctx, m, subject, sr, g);
        break;
      case Role::kGraph:
        // The node's subject becomes the name of the graph that holds the contents, while the
        // node's other properties stay in g.
        GraphContents(ctx, m.value, Graph{subject, sr}, depth);
        break;
      case Role::kReverse:
        Reverse(ctx, m, subject, sr, g, depth);
        break;
      case Role::kIncluded:
        Included(ctx, m.value, g, depth);
        break;
      case Role::kNest:
        Nest(ctx, type_ctx, m, subject, sr, g, depth);
        break;
      case Role::kProperty:
        Property(ctx, m, subject, sr, g, depth);
        break;
      default:
        Report("invalid node object", rdf::Severity::kError,
               "\"" + std::string(m.key.String()) + "\" is not allowed in a node object", m.key);
    }
  }
}

void Converter::Types(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g) {
  static const Term kType = Term::Iri(std::string(rdf::kRdfType));
  for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
    JsonValue t = m.value.IsArray() ? m.value[i] : m.value;
    if (!t.IsString()) {
      Report("invalid type value", rdf::Severity::kError, "a type must be a string", t);
      continue;
    }
    // A document names the same few types over and over: each is resolved once.
    auto& types = CacheOf(ctx).types;
    if (auto it = types.find(t.String()); it != types.end()) {
      Emit(subject, sr, kType, R(m.key), it->second, R(t), g);
      continue;
    }
    if (!ExpandIriInto(*ctx, t.String(), true, true, iri_) || IsKeyword(iri_)) {
      Report("invalid type value", rdf::Severity::kError, "\"" + std::string(t.String()) + "\" is not a type IRI", t);
      continue;
    }
    Term term;
    if (!Resource(iri_, t, term)) continue;
    // The term has been moved into the cache, so the statement must use the stored one.
    const Term& type = types.emplace(std::string(t.String()), std::move(term)).first->second;
    Emit(subject, sr, kType, R(m.key), type, R(t), g);
  }
}

void Converter::Property(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g,
                         size_t depth) {
  if (std::string_view e = m.expanded(); e.starts_with("_:") && !options_.jsonld.generalized_rdf) {
    Report("blank node predicate", rdf::Severity::kWarning,
           "\"" + std::string(m.key.String()) + "\" maps to a blank node, which cannot be a predicate; it is left out",
           m.key);
    return;
  }
  const TermDefinition* def = m.info->def;
  CtxPtr applied_ctx;
  if (def && def->context.valid()) {
    auto applied = Apply(ctx, def->context, ScopedFlags(*def, true), true);
    if (!applied) return;
    applied_ctx = std::move(*applied);
  }
  const CtxPtr& vctx = applied_ctx ? applied_ctx : ctx;
  const Term& predicate = m.info->predicate;
  // KeyOf has already reported the bad IRI. Leaving before Values matters, because Values emits
  // the statements of nested nodes as it goes.
  if (!m.info->valid_predicate) return;
  bool reverse = def && def->reverse;
  // Tested before Values for the same reason: the cells of a list would already be in the sink by
  // the time the list was refused.
  if (reverse && HasList(*vctx, def, m.value)) {
    Report("invalid reverse property value", rdf::Severity::kError, "a reverse property cannot have a list", m.value);
    return;
  }
  Objects objects = objects_.Take();
  Values(vctx, def, def ? def->container : uint8_t{kContainerNone}, m.value, g, depth, *objects);
  for (Object& o : *objects) {
    if (!reverse) {
      Emit(subject, sr, predicate, R(m.key), o.term, o.range, g);
    } else if (o.term.IsLiteral()) {
      Report("invalid reverse property value", rdf::Severity::kError,
             "a reverse property needs node values, not literals", m.value);
    } else {
      // With a reverse term P, a node a whose value is node b gives "b P a". A literal cannot be a
      // subject, hence the test above.
      Emit(o.term, o.range, predicate, R(m.key), subject, sr, g);
    }
  }
}

void Converter::Reverse(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g,
                        size_t depth) {
  if (!m.value.IsObject()) {
    Report("invalid @reverse value", rdf::Severity::kError, "the value of \"@reverse\" must be an object", m.value);
    return;
  }
  Members members = MembersOf(ctx, m.value);
  for (const Member& r : *members) {
    if (r.role() == Role::kDropped) continue;
    if (r.role() != Role::kProperty) {
      Report("invalid reverse property map", rdf::Severity::kError, "keywords are not allowed in \"@reverse\"", r.key);
      continue;
    }
    const TermDefinition* def = r.info->def;
    const Term& predicate = r.info->predicate;
    Objects objects = objects_.Take();
    Values(ctx, def, def ? def->container : uint8_t{kContainerNone}, r.value, g, depth, *objects);
    // Two reversals cancel out: a term that is itself defined as reverse, used inside "@reverse",
    // gives a statement from the node to the value again.
    bool forward = def && def->reverse;
    for (Object& o : *objects) {
      if (o.term.IsLiteral()) {
        Report("invalid reverse property value", rdf::Severity::kError,
               "a reverse property needs node values, not literals", r.value);
      } else if (forward) {
        Emit(subject, sr, predicate, R(r.key), o.term, o.range, g);
      } else {
        Emit(o.term, o.range, predicate, R(r.key), subject, sr, g);
      }
    }
  }
}

}  // namespace kelvane::jsonld::convert
