// Map containers: index maps (a property-valued index among them), @id and @type maps, and
// graph containers.
#include "jsonld/converter.h"
#include "rdf/iri.h"

namespace kelvane::jsonld::convert {

void Converter::MapValues(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue map,
                          const Graph& g, size_t depth, ObjectList& out) {
  for (size_t i = 0; i < map.size(); ++i) {
    JsonValue key = map.Key(i), value = map.Value(i);
    std::string_view k = key.String();
    auto expanded = ExpandIri(*ctx, k, true, false);
    const bool none = expanded && *expanded == "@none";
    // A type map's values are read in the context before a type-scoped one, with the
    // key's own scoped context.
    CtxPtr map_ctx = ctx;
    if (container & kContainerType) {
      if (ctx->previous()) map_ctx = ctx->previous();
      if (const TermDefinition* kd = map_ctx->Find(k); kd && !kd->null && kd->context.valid()) {
        auto applied = Apply(map_ctx, kd->context, ScopedFlags(*kd, false), true);
        if (!applied) continue;
        map_ctx = *applied;
      }
    }
    NodeExtras extras;
    Term key_term;
    if (!none && (container & (kContainerId | kContainerType))) {
      const bool type = container & kContainerType;
      if (!ExpandIriInto(*ctx, k, type, true, iri_) || !Resource(iri_, key, key_term)) continue;
      (type ? extras.type : extras.subject) = &key_term;
    }
    if (!none && (container & kContainerIndex) && def && !def->index.empty()) {
      const KeyInfo& info = KeyOf(ctx, def->index);
      if (info.role != Role::kProperty || !Scalar(*ctx, info.def, key, g, extras.index_value)) continue;
      extras.index_predicate = &info.predicate;
    }
    const Term* name = (container & kContainerId) && !none ? &key_term : nullptr;
    for (size_t j = 0, n = value.IsArray() ? value.size() : 1; j < n; ++j)
      MapItem(map_ctx, def, container, value.IsArray() ? value[j] : value, name, extras, g, depth, out);
  }
}

void Converter::MapItem(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue item,
                        const Term* name, const NodeExtras& extras, const Graph& g, size_t depth, ObjectList& out) {
  if (item.IsNull()) return;
  if (container & kContainerGraph) {
    // A graph object stays one; anything else becomes the content of a graph.
    bool graph_object = item.IsObject() && item.size() > 0;
    bool has_graph = false;
    for (size_t i = 0; graph_object && i < item.size(); ++i) {
      Role role = KeyOf(ctx, item.Key(i).String()).role;
      has_graph = has_graph || role == Role::kGraph;
      graph_object = role == Role::kGraph || role == Role::kId || role == Role::kIndex || role == Role::kContext;
    }
    if (graph_object && has_graph) {
      ValueItem(ctx, def, item, g, depth, out, &extras);
    } else {
      GraphValue(ctx, item, name, &extras, g, depth, out);
    }
    return;
  }
  if (item.IsObject()) {
    ValueItem(ctx, def, item, g, depth, out, &extras);
    return;
  }
  // A string of a @type map is a node reference, which gains the type; a literal cannot.
  size_t before = out.size();
  ValueItem(ctx, def, item, g, depth, out);
  if (!extras.type && !extras.index_predicate) return;
  for (size_t k = before; k < out.size(); ++k) {
    if (!out[k].term.IsLiteral()) {
      AddExtras(extras, out[k].term, out[k].range, g);
    } else if (extras.type) {
      Report("invalid type mapping", rdf::Severity::kError, "the values of a type map must be nodes", item);
    } else {
      Report("invalid value object", rdf::Severity::kError, "a property-valued index cannot add to a value", item);
    }
  }
}

void Converter::GraphValue(const CtxPtr& ctx, JsonValue item, const Term* name, const NodeExtras* extras,
                           const Graph& g, size_t depth, ObjectList& out) {
  // The slot is taken before the graph's statements are made, as for a node.
  Object& o = out.Add();
  if (name) {
    o.term = *name;
  } else {
    blanks_.NextInto(iri_);
    o.term.AssignBlank(iri_);
  }
  o.range = R(item);
  GraphContents(ctx, item, Graph{o.term, R(item)}, depth + 1);
  if (extras && extras->index_predicate) {
    NodeExtras index = *extras;
    index.type = nullptr;
    AddExtras(index, o.term, o.range, g);
  }
}

}  // namespace kelvane::jsonld::convert
