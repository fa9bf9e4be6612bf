// The top level of a document: its items, its "@graph", and the contents of graphs.
#include "jsonld/converter.h"

#include "jsonld/canonical_json.h"

namespace kelvane::jsonld::convert {

// False means only that a stop was asked for. A bad expandContext option is reported and gives
// true, with the document itself left unread.
bool Converter::Run() {
  CtxPtr ctx = ActiveContext::Initial(options_.base);
  if (const std::string& expand = options_.jsonld.expand_context; !expand.empty()) {
    // An IRI is given as a JSON string; a context document's own "@context" is the context.
    std::string text;
    if (expand.front() == '{' || expand.front() == '[') text = expand;
    else AppendJsonString(expand, text);
    auto doc = JsonDocument::Parse(text);
    if (!doc) {
      if (doc.error().stopped) return false;
      Report("invalid local context", rdf::Severity::kFatal, "the expandContext option is not JSON", JsonValue());
      return true;
    }
    expand_context_.emplace(std::move(*doc));
    JsonValue local = expand_context_->root();
    if (JsonValue inner = local.IsObject() ? local.Find("@context") : JsonValue(); inner.valid()) local = inner;
    auto r = processor_.Process(ctx, local);
    // A failure while a stop is pending ends the run quietly, instead of being reported as a fault
    // in the context.
    if (!r && rdf::StopRequested()) return false;
    if (!r) {
      Report(r.error().code, rdf::Severity::kError, "expandContext: " + r.error().detail, JsonValue());
      return true;
    }
    ctx = *r;
  }
  Top(ctx, doc_.root(), Graph{}, 0);
  return !stop_.stopped();
}

// `ctx` is taken by value because an item's own context replaces it: in an array, each element
// starts from the array's context, not from its neighbour's.
void Converter::Top(CtxPtr ctx, JsonValue v, const Graph& g, size_t depth) {
  if (Stopped()) return;
  if (v.IsArray()) {
    for (size_t i = 0; i < v.size() && !stop_.stopped(); ++i) Top(ctx, v[i], g, depth + 1);
    return;
  }
  if (!v.IsObject()) return;  // a free-floating value says nothing
  if (JsonValue c = v.Find("@context"); c.valid()) {
    auto applied = Apply(ctx, c);
    if (!applied) return;
    ctx = *applied;
  }
  Members members = MembersOf(ctx, v);
  bool graph_only = false, value_like = false;
  for (const Member& m : *members) {
    if (m.role() == Role::kGraph) graph_only = true;
    if (m.role() == Role::kValue || m.role() == Role::kList || m.role() == Role::kSet) value_like = true;
  }
  // Only dropped keys and "@context" may stand beside "@graph" if it is to be unwrapped. An "@id"
  // next to it clears graph_only, and the object then goes to Node as a node that has a graph.
  for (const Member& m : *members)
    if (m.role() != Role::kDropped && m.role() != Role::kGraph && m.role() != Role::kContext) graph_only = false;
  // Each array level adds one to depth, so 0 is the root itself: an object holding only "@graph"
  // inside a root array is not unwrapped.
  if (graph_only && depth == 0 && !options_.in_array) {
    for (const Member& m : *members)
      if (m.role() == Role::kGraph) TopGraph(ctx, m.value, g, depth);
    return;
  }
  if (value_like) {  // free-floating values and lists are dropped, as expansion does, but a set's nodes stay
    GraphContents(ctx, v, g, depth);
    sink_.EndScope();
    return;
  }
  Objects subject = objects_.Take();
  Node(ctx, v, *members, g, depth, subject->Add().term);
  sink_.EndScope();
}

void Converter::TopGraph(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
  if (Stopped()) return;
  if (v.IsArray()) {
    for (size_t i = 0; i < v.size() && !stop_.stopped(); ++i) TopGraph(ctx, v[i], g, depth + 1);
    return;
  }
  GraphContents(ctx, v, g, depth);
  sink_.EndScope();
}

// Unlike Top and TopGraph, this ends no scope: Included comes here while the node around the item
// is still being read, and that node's blank nodes may be needed again.
void Converter::GraphContents(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
  if (Stopped()) return;
  if (v.IsArray()) {
    for (size_t i = 0; i < v.size() && !stop_.stopped(); ++i) GraphContents(ctx, v[i], g, depth + 1);
    return;
  }
  if (!v.IsObject()) return;
  // Free-floating lists go with all they hold; a set's nodes stay.
  for (size_t i = 0; i < v.size(); ++i) {
    Role role = KeyOf(ctx, v.Key(i).String()).role;
    if (role == Role::kList || role == Role::kValue) return;
    if (role == Role::kSet) {
      GraphContents(ctx, v.Value(i), g, depth + 1);
      return;
    }
  }
  // ValueItem adds the item to a list of objects, but no property points at an item of a graph, so
  // the list is given back unread.
  Objects ignored = objects_.Take();
  ValueItem(ctx, nullptr, v, g, depth + 1, *ignored);
}

// A single value is walked as an array of one. A bad item is reported and skipped, and those after
// it are still read. An array inside the array is bad too, being no object.
void Converter::Included(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
  for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n; ++i) {
    JsonValue item = v.IsArray() ? v[i] : v;
    bool node = item.IsObject();
    for (size_t k = 0; node && k < item.size(); ++k) {
      Role role = KeyOf(ctx, item.Key(k).String()).role;
      node = role != Role::kValue && role != Role::kList && role != Role::kSet;
    }
    if (!node) {
      Report("invalid @included value", rdf::Severity::kError, "\"@included\" may hold node objects only", item);
      continue;
    }
    GraphContents(ctx, item, g, depth);
  }
}

}  // namespace kelvane::jsonld::convert
