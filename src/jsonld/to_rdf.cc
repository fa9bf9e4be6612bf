/*
 * Walks a JSON-LD document recursively and hands its statements to a sink as it goes, without
 * first building the expanded form. Top finds the node objects, Node settles the subject and the
 * context, and Properties sends each member to the method for its keyword or to Property. Values
 * and ValueItem turn a value into RDF objects and come back to Node for nested nodes, so a nested
 * node's statements reach the sink before the one that links to it. The active context travels
 * down as an argument, while key expansions and blank node labels are shared by the whole run. A
 * problem becomes a diagnostic, the part it concerns is left out and the walk goes on.
 */
#include "jsonld/to_rdf.h"
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "jsonld/context.h"
#include "rdf/iri.h"

namespace kelvane::jsonld {

// Whole numbers below 1e21 are written as integers unless `as_double` asks for the exponent form:
// 5 gives "5", or "5.0E0" with `as_double`, and 5.5 gives "5.5E0" either way. `is_integer` may be
// null; it tells the caller which default datatype fits the text.
std::string NumberLexical(double value, bool as_double, bool* is_integer) {
  bool integral = std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e21;
  if (is_integer) *is_integer = integral && !as_double;
  char buf[64];
  if (integral && !as_double) {
    if (value == 0) return "0";
    // Casting a double outside the range of long long is undefined, and that range ends near
    // 9.22e18. Larger whole numbers such as 1e20 go through printf instead.
    if (std::fabs(value) < 9.2e18) return std::to_string(static_cast<long long>(value));
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
  // The form of JavaScript's toExponential(15) with the mantissa's trailing zeros cut, as
  // JSON-LD processors write doubles: 1.1 gives "1.1E0", 1e21 gives "1.0E21".
  std::snprintf(buf, sizeof buf, "%.15e", value);
  std::string s(buf);
  size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  // atoi drops the plus sign and the zero padding that printf writes: "+21" becomes 21 and "-07"
  // becomes -7.
  int exponent = std::atoi(s.c_str() + e + 1);
  size_t dot = mantissa.find('.');
  size_t last = mantissa.find_last_not_of('0');
  // Keeps at least one digit after the point. For "1.100000000000000" the last nonzero digit is at
  // 2, so 3 characters stay: "1.1". For "1.000000000000000" the search stops at the point, and dot
  // + 2 = 3 keeps "1.0".
  mantissa.erase(std::max(last + 1, dot + 2));
  return mantissa + "E" + std::to_string(exponent);
}

namespace {

using rdf::Quad;
using rdf::SourceRange;
using rdf::StatementOffsets;
using rdf::Term;
using CtxPtr = std::shared_ptr<const ActiveContext>;

struct Object {
  Term term;
  SourceRange range;
};

struct Graph {
  Term name;  // the default graph or a named graph
  SourceRange range;
};

// `expanded` is a view into the key cache or a literal, so a Member is cheap to copy but must not
// outlive the Converter.
struct Member {
  JsonValue key;
  JsonValue value;
  std::string_view expanded;  // empty when the key is dropped
};

// Makes a diagnostic kind from an error code: "invalid @id value" becomes
// "jsonld/invalid-id-value".
std::string KindOf(std::string_view code) {
  std::string kind = "jsonld/";
  for (char c : code) {
    if (c == '@') continue;
    kind += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return kind;
}


class Converter {
 public:
  Converter(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
            rdf::Diagnostics& diagnostics)
      : doc_(doc), options_(options), blanks_(blanks), sink_(sink), diagnostics_(diagnostics) {}

  void Run() { Top(ActiveContext::Initial(options_.base), doc_.root(), Graph{}, 0); }

 private:
  // An empty range stands for "not captured" as well as for a value that does not exist, so
  // callers need no check of their own.
  SourceRange R(JsonValue v) const {
    return options_.capture_offsets && v.valid() ? v.Range().Shifted(options_.offset_shift) : SourceRange{};
  }

  void Report(std::string_view code, rdf::Severity severity, std::string description, JsonValue where) {
    rdf::Diagnostic d;
    d.kind = KindOf(code);
    d.severity = severity;
    // Descriptions are sentences: a capital first letter and a final period.
    if (!description.empty() && std::islower(static_cast<unsigned char>(description[0])))
      description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
    if (!description.empty() && description.back() != '.') description += '.';
    d.description = std::move(description);
    // Diagnostics get their range even when capture_offsets is off; that option governs only the
    // ranges of statements.
    if (where.valid()) d.range = where.Range().Shifted(options_.offset_shift);
    d.metadata["code"] = std::string(code);
    diagnostics_.push_back(std::move(d));
  }
  void Report(const JsonLdError& e) { Report(e.code, rdf::Severity::kError, e.detail, e.where); }

  void Emit(const Term& s, SourceRange sr, const Term& p, SourceRange pr, const Term& o, SourceRange orange,
            const Graph& g) {
    // Mind the two orders: AddTerms takes the graph name last, StatementOffsets takes the graph's
    // range first.
    sink_.AddTerms(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange});
  }

  // Gives nullopt once the error is reported. Callers then leave out whatever the context governs,
  // since its keys could expand to the wrong IRIs under the old context.
  std::optional<CtxPtr> Apply(const CtxPtr& ctx, JsonValue local) {
    auto r = processor_.Process(ctx, local);
    if (!r) {
      Report(r.error());
      return std::nullopt;
    }
    return *r;
  }

  // A term for an expanded IRI or blank node identifier, or nullopt (reported) for a
  // relative IRI that no base resolves.
  std::optional<Term> Resource(std::string_view iri, JsonValue at) {
    if (iri.starts_with("_:")) {
      // A label of the document is swapped for an issued one on first sight and reused after that,
      // so two uses of "_:b0" give the same node without clashing with nodes generated for objects
      // that have no "@id".
      auto [it, inserted] = blank_labels_.try_emplace(std::string(iri));
      if (inserted) it->second = blanks_.Next();
      return Term::Blank(it->second);
    }
    if (rdf::IsAbsoluteIri(iri)) return Term::Iri(std::string(iri));
    Report("relative IRI", rdf::Severity::kWarning,
           "\"" + std::string(iri) + "\" is not an absolute IRI and no base IRI resolves it; the statement is left out",
           at);
    return std::nullopt;
  }

  // The members of `obj` with their keys expanded. Expansions are kept per context and key
  // (a document repeats the same few keys many times); the cache holds the contexts, so a
  // context's address is never reused while it is a key.
  std::vector<Member> Members(const CtxPtr& ctx, JsonValue obj) {
    // Calls in a row with the same context skip the lookup. `keys_` may be kept across calls
    // because growing an unordered_map does not move its elements.
    if (ctx != cached_ctx_) {
      cached_ctx_ = ctx;
      auto [it, inserted] = key_cache_.try_emplace(ctx.get());
      if (inserted) contexts_.push_back(ctx);
      keys_ = &it->second;
    }
    std::vector<Member> out;
    out.reserve(obj.size());
    for (size_t i = 0; i < obj.size(); ++i) {
      Member m{obj.Key(i), obj.Value(i), {}};
      std::string_view key = m.key.String();
      if (key == "@context") {
        m.expanded = "@context";
      } else {
        auto it = keys_->find(key);
        if (it == keys_->end()) {
          // Only a keyword or something with a colon counts as an expansion. A key that comes back
          // as plain "name" is cached as empty, which marks it as dropped everywhere else.
          std::string expanded;
          if (auto e = ExpandIri(*ctx, key, true, false); e && (IsKeyword(*e) || e->find(':') != std::string::npos))
            expanded = std::move(*e);
          it = keys_->emplace(std::string(key), std::move(expanded)).first;
        }
        m.expanded = it->second;
        // A key the context does define was dropped on purpose and gets no warning. The test
        // stands outside the cache miss, so each occurrence is reported at its own place.
        if (m.expanded.empty() && ctx->Find(key) == nullptr && !HasKeywordForm(key))
          Report("undefined term", rdf::Severity::kWarning,
                 "\"" + std::string(key) + "\" is not defined by the context and is not an IRI; it is left out", m.key);
      }
      out.push_back(m);
    }
    return out;
  }

  void Top(CtxPtr ctx, JsonValue v, const Graph& g, size_t depth) {
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) Top(ctx, v[i], g, depth + 1);
      return;
    }
    if (!v.IsObject()) return;  // a free-floating value says nothing
    if (JsonValue c = v.Find("@context"); c.valid()) {
      auto applied = Apply(ctx, c);
      if (!applied) return;
      ctx = *applied;
    }
    std::vector<Member> members = Members(ctx, v);
    // An object with nothing but "@graph" (and "@context") is a mere wrapper, and its contents go
    // to the current graph. With any other expanded key, an "@id" for instance, it is a node, and
    // Properties makes "@graph" a graph named by that node. Keys that were dropped do not count.
    bool graph_only = false, value_like = false;
    for (const Member& m : members) {
      if (m.expanded == "@graph") graph_only = true;
      if (m.expanded == "@value" || m.expanded == "@list" || m.expanded == "@set") value_like = true;
    }
    for (const Member& m : members)
      if (!m.expanded.empty() && m.expanded != "@graph" && m.expanded != "@context") graph_only = false;
    if (graph_only) {
      for (const Member& m : members)
        if (m.expanded == "@graph") GraphContents(ctx, m.value, g, depth);
      return;
    }
    if (value_like) return;  // free-floating values and lists are dropped, as expansion does
    Node(ctx, v, std::move(members), g, depth);
  }

  void GraphContents(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) GraphContents(ctx, v[i], g, depth + 1);
      return;
    }
    if (!v.IsObject()) return;
    // Only the statements emitted on the way matter here: nothing links to the nodes of a graph,
    // so their terms are thrown away.
    std::vector<Object> ignored;
    ValueItem(ctx, nullptr, v, g, depth + 1, ignored);
  }

  // Emits the statements of one node object and returns its subject for the caller to link to.
  // `members` must be the members of `obj` expanded with `ctx`. On nullopt the node's properties,
  // and the nodes nested in them, are not visited.
  std::optional<Term> Node(CtxPtr ctx, JsonValue obj, std::vector<Member> members, const Graph& g, size_t depth) {
    if (depth > options_.max_depth) {
      // The flag limits this to one report per run, as a deep document may cross the limit in many
      // places.
      if (!too_deep_reported_)
        Report("too deep", rdf::Severity::kError,
               "node objects are nested more than " + std::to_string(options_.max_depth) + " levels deep; the deeper ones are left out",
               obj);
      too_deep_reported_ = true;
      return std::nullopt;
    }
    // Type-scoped contexts apply to the node's own properties.
    CtxPtr props_ctx = ctx;
    for (const Member& m : members) {
      if (m.expanded != "@type") continue;
      std::vector<std::string_view> types;
      if (m.value.IsString()) types.push_back(m.value.String());
      for (size_t i = 0; m.value.IsArray() && i < m.value.size(); ++i)
        if (m.value[i].IsString()) types.push_back(m.value[i].String());
      // Contexts build on one another, so the order matters; sorting makes the result independent
      // of how the document lists its types.
      std::sort(types.begin(), types.end());
      for (std::string_view t : types) {
        // Looked up in the node's own context, not in `props_ctx`, so the scoped context of one
        // type cannot change what the next type means.
        const TermDefinition* def = ctx->Find(t);
        if (def && def->context.valid()) {
          auto applied = Apply(props_ctx, def->context);
          if (!applied) return std::nullopt;
          props_ctx = *applied;
        }
      }
    }
    // The keys were expanded before the scoped contexts were known and may now mean something
    // else.
    if (props_ctx != ctx) members = Members(props_ctx, obj);

    std::optional<Term> subject;
    for (const Member& m : members) {
      if (m.expanded != "@id") continue;
      if (!m.value.IsString()) {
        Report("invalid @id value", rdf::Severity::kError, "the value of \"@id\" must be a string", m.value);
        return std::nullopt;
      }
      // The identifier is resolved with the context from outside the type scope, against the base
      // and not the vocabulary.
      auto iri = ExpandIri(*ctx, m.value.String(), false, true);
      if (!iri) {
        Report("invalid @id value", rdf::Severity::kError,
               "\"" + std::string(m.value.String()) + "\" is not an IRI", m.value);
        return std::nullopt;
      }
      subject = Resource(*iri, m.value);
      if (!subject) return std::nullopt;
    }
    // Without an "@id" the node gets a fresh blank node, a new one for each such object.
    if (!subject) subject = Term::Blank(blanks_.Next());
    Properties(props_ctx, members, *subject, R(obj), g, depth, obj);
    return subject;
  }

  // Also calls itself for "@nest", whose members belong to the same subject as if they were
  // written directly in the node.
  void Properties(const CtxPtr& ctx, const std::vector<Member>& members, const Term& subject, SourceRange sr,
                  const Graph& g, size_t depth, JsonValue obj) {
    for (const Member& m : members) {
      std::string_view k = m.expanded;
      if (k.empty() || k == "@id" || k == "@context" || k == "@index") continue;
      if (k == "@type") {
        Types(*ctx, m, subject, sr, g);
      } else if (k == "@graph") {
        // The subject doubles as the name of the graph: under "@id": "ex:g" the nodes inside are
        // emitted into ex:g.
        GraphContents(ctx, m.value, Graph{subject, sr}, depth);
      } else if (k == "@reverse") {
        Reverse(ctx, m, subject, sr, g, depth);
      } else if (k == "@included") {
        // Included nodes stay in the current graph, and no statement ties them to this subject.
        GraphContents(ctx, m.value, g, depth);
      } else if (k == "@nest") {
        // A single value is treated as an array of one; the same loop form is used for types,
        // lists and language maps.
        for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
          JsonValue nested = m.value.IsArray() ? m.value[i] : m.value;
          if (!nested.IsObject()) {
            Report("invalid @nest value", rdf::Severity::kError, "the value of \"@nest\" must be an object", nested);
            continue;
          }
          Properties(ctx, Members(ctx, nested), subject, sr, g, depth, nested);
        }
      } else if (IsKeyword(k)) {
        Report("invalid node object", rdf::Severity::kError,
               "\"" + std::string(m.key.String()) + "\" is not allowed in a node object", m.key);
      } else {
        Property(ctx, m, subject, sr, g, depth);
      }
    }
    (void)obj;
  }

  void Types(const ActiveContext& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g) {
    static const Term kType = Term::Iri(std::string(rdf::kRdfType));
    for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
      JsonValue t = m.value.IsArray() ? m.value[i] : m.value;
      if (!t.IsString()) {
        Report("invalid type value", rdf::Severity::kError, "a type must be a string", t);
        continue;
      }
      // Types may be terms of the vocabulary or IRIs relative to the base, so both ways of
      // expansion are on.
      auto iri = ExpandIri(ctx, t.String(), true, true);
      if (!iri || IsKeyword(*iri)) {
        Report("invalid type value", rdf::Severity::kError, "\"" + std::string(t.String()) + "\" is not a type IRI", t);
        continue;
      }
      if (auto term = Resource(*iri, t)) Emit(subject, sr, kType, R(m.key), *term, R(t), g);
    }
  }

  void Property(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g, size_t depth) {
    if (m.expanded.starts_with("_:")) {
      Report("blank node predicate", rdf::Severity::kWarning,
             "\"" + std::string(m.key.String()) + "\" maps to a blank node, which cannot be a predicate; it is left out",
             m.key);
      return;
    }
    const TermDefinition* def = ctx->Find(m.key.String());
    if (def && def->null) def = nullptr;
    CtxPtr vctx = ctx;
    if (def && def->context.valid()) {
      // A property-scoped context governs only the value. The predicate and the term definition
      // still come from the context around the property.
      auto applied = Apply(ctx, def->context);
      if (!applied) return;
      vctx = *applied;
    }
    Term predicate = Term::Iri(std::string(m.expanded));
    std::vector<Object> objects;
    Values(vctx, def, def ? def->container : uint8_t{kContainerNone}, m.value, g, depth, objects);
    // A term defined with "@reverse" swaps the ends: if "children" reverses ex:parent, then ex:a
    // with "children" ex:b gives ex:b ex:parent ex:a. The source ranges are swapped along with the
    // terms. A literal cannot be a subject, hence the error.
    bool reverse = def && def->reverse;
    for (Object& o : objects) {
      if (!reverse) {
        Emit(subject, sr, predicate, R(m.key), o.term, o.range, g);
      } else if (o.term.IsLiteral()) {
        Report("invalid reverse property value", rdf::Severity::kError,
               "a reverse property needs node values, not literals", m.value);
      } else {
        Emit(o.term, o.range, predicate, R(m.key), subject, sr, g);
      }
    }
  }

  void Reverse(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g, size_t depth) {
    if (!m.value.IsObject()) {
      Report("invalid @reverse value", rdf::Severity::kError, "the value of \"@reverse\" must be an object", m.value);
      return;
    }
    for (const Member& r : Members(ctx, m.value)) {
      if (r.expanded.empty()) continue;
      if (IsKeyword(r.expanded)) {
        Report("invalid reverse property map", rdf::Severity::kError, "keywords are not allowed in \"@reverse\"", r.key);
        continue;
      }
      const TermDefinition* def = ctx->Find(r.key.String());
      if (def && def->null) def = nullptr;
      Term predicate = Term::Iri(std::string(r.expanded));
      std::vector<Object> objects;
      Values(ctx, def, def ? def->container : uint8_t{kContainerNone}, r.value, g, depth, objects);
      // A reverse term inside "@reverse" is turned round twice, which makes it an ordinary forward
      // statement.
      bool forward = def && def->reverse;
      for (Object& o : objects) {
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

  // The RDF objects of one property value (a value, an array, a map of a container).
  void Values(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue v, const Graph& g,
              size_t depth, std::vector<Object>& out) {
    // Null says nothing, even for a list container; an empty array there does yield the empty
    // list.
    if (v.IsNull()) return;
    if (container & kContainerList) {
      // A value that is already a list object must not be wrapped in a second list. Anything else
      // becomes a list, so a lone "a" gives a list of one item.
      if (v.IsObject() && IsListObject(*ctx, v)) {
        ValueItem(ctx, def, v, g, depth, out);
      } else {
        out.push_back(List(ctx, def, v, g, depth));
      }
      return;
    }
    if (v.IsObject() && (container & kContainerLanguage)) {
      LanguageMap(*ctx, v, out);
      return;
    }
    if (v.IsObject() && (container & kContainerIndex)) {
      // The index keys carry no RDF meaning and are skipped. The flag is cleared for the values,
      // or a node object among them would be taken for another index map.
      for (size_t i = 0; i < v.size(); ++i)
        Values(ctx, def, container & ~kContainerIndex, v.Value(i), g, depth, out);
      return;
    }
    if (v.IsObject() && (container & (kContainerId | kContainerType | kContainerGraph))) {
      Report("unsupported container", rdf::Severity::kWarning,
             "\"@id\", \"@type\" and \"@graph\" containers are not supported; the value is left out", v);
      return;
    }
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) Values(ctx, def, container, v[i], g, depth, out);
      return;
    }
    ValueItem(ctx, def, v, g, depth, out);
  }

  // Compares expanded keys because a context may give "@list" another name. It calls ExpandIri
  // directly, so this look ahead reports no undefined terms.
  bool IsListObject(const ActiveContext& ctx, JsonValue v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (auto e = ExpandIri(ctx, v.Key(i).String(), true, false); e && *e == "@list") return true;
    return false;
  }

  // Appends what one value stands for: nothing for null or a reported error, one object for a
  // scalar, node or list, and possibly several for an array or "@set".
  void ValueItem(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth,
                 std::vector<Object>& out) {
    if (v.IsNull()) return;
    if (v.IsArray()) {
      Values(ctx, def, kContainerNone, v, g, depth, out);
      return;
    }
    if (!v.IsObject()) {
      if (auto t = Scalar(*ctx, def, v)) out.push_back({std::move(*t), R(v)});
      return;
    }
    if (v.Find("@context").valid()) {
      auto applied = Apply(ctx, v.Find("@context"));
      if (!applied) return;
      if (auto s = Node(*applied, v, Members(*applied, v), g, depth + 1)) out.push_back({std::move(*s), R(v)});
      return;
    }
    std::vector<Member> members = Members(ctx, v);
    for (const Member& m : members) {
      if (m.expanded == "@value") {
        if (auto t = ValueObject(*ctx, members, v)) out.push_back({std::move(*t), R(v)});
        return;
      }
      if (m.expanded == "@list") {
        // Dropped keys are tolerated beside "@list"; they were handled when the members were
        // expanded.
        if (members.size() > 1 && std::any_of(members.begin(), members.end(), [](const Member& x) {
              return !x.expanded.empty() && x.expanded != "@list" && x.expanded != "@index";
            })) {
          Report("invalid set or list object", rdf::Severity::kError,
                 "a list object may hold only \"@list\" and \"@index\"", v);
          return;
        }
        out.push_back(List(ctx, def, m.value, g, depth));
        return;
      }
      if (m.expanded == "@set") {
        Values(ctx, def, kContainerNone, m.value, g, depth, out);
        return;
      }
    }
    if (auto s = Node(ctx, v, std::move(members), g, depth + 1)) out.push_back({std::move(*s), R(v)});
  }

  // Writes the rdf:first and rdf:rest chain and returns its head. For ["a", "b"] it emits n0 first
  // "a", n0 rest n1, n1 first "b", n1 rest nil, and returns n0.
  Object List(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth) {
    std::vector<Object> items;
    for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n; ++i) {
      JsonValue item = v.IsArray() ? v[i] : v;
      if (item.IsArray()) {
        items.push_back(List(ctx, def, item, g, depth + 1));  // a list of lists
      } else {
        ValueItem(ctx, def, item, g, depth, items);
      }
    }
    // Items may have vanished as null or through errors, so [null] ends up as rdf:nil just like
    // [].
    if (items.empty()) return {Term::Iri(std::string(rdf::kRdfNil)), R(v)};
    static const Term kFirst = Term::Iri(std::string(rdf::kRdfFirst));
    static const Term kRest = Term::Iri(std::string(rdf::kRdfRest));
    static const Term kNil = Term::Iri(std::string(rdf::kRdfNil));
    std::vector<Term> nodes;
    nodes.reserve(items.size());
    // All nodes are issued before the first statement, since each rdf:rest has to name the node
    // after it.
    for (size_t i = 0; i < items.size(); ++i) nodes.push_back(Term::Blank(blanks_.Next()));
    SourceRange lr = R(v);
    for (size_t i = 0; i < items.size(); ++i) {
      Emit(nodes[i], lr, kFirst, SourceRange{}, items[i].term, items[i].range, g);
      Emit(nodes[i], lr, kRest, SourceRange{}, i + 1 < items.size() ? nodes[i + 1] : kNil,
           i + 1 < items.size() ? lr : SourceRange{}, g);
    }
    return {nodes[0], lr};
  }

  void LanguageMap(const ActiveContext& ctx, JsonValue v, std::vector<Object>& out) {
    for (size_t i = 0; i < v.size(); ++i) {
      std::string_view key = v.Key(i).String();
      auto expanded = ExpandIri(ctx, key, true, false);
      // The key is expanded so that another name for "@none" works too; such values carry no
      // language. {"EN": ["a", "b"]} gives two literals tagged "en".
      std::string language = (expanded && *expanded == "@none") ? std::string() : AsciiLower(key);
      JsonValue val = v.Value(i);
      for (size_t j = 0, n = val.IsArray() ? val.size() : 1; j < n; ++j) {
        JsonValue s = val.IsArray() ? val[j] : val;
        if (s.IsNull()) continue;
        if (!s.IsString()) {
          Report("invalid language map value", rdf::Severity::kError, "values of a language map must be strings", s);
          continue;
        }
        out.push_back({Term::Literal(std::string(s.String()), std::string(rdf::kXsdString), language), R(s)});
      }
    }
  }

  // The keywords a term may have as its type do not name datatypes; values then fall back to the
  // default for their kind.
  static bool IsDatatype(const std::string& type) {
    return !type.empty() && type != "@id" && type != "@vocab" && type != "@none" && type != "@json";
  }

  // `v` must be a boolean or a number; both callers have sorted out the rest. A given datatype
  // wins over the default: 5 alone is "5" as xsd:integer, and with xsd:double it is "5.0E0".
  Term NativeLiteral(JsonValue v, const std::string& type) {
    bool typed = IsDatatype(type);
    if (v.IsBool()) return Term::Literal(v.Bool() ? "true" : "false", typed ? type : std::string(rdf::kXsdBoolean));
    bool is_integer = false;
    std::string lexical = NumberLexical(v.Number(), typed && type == rdf::kXsdDouble, &is_integer);
    return Term::Literal(std::move(lexical),
                         typed ? type : std::string(is_integer ? rdf::kXsdInteger : rdf::kXsdDouble));
  }

  std::optional<Term> Scalar(const ActiveContext& ctx, const TermDefinition* def, JsonValue v) {
    // A static string, so that the reference below has something lasting to bind to when there is
    // no definition.
    static const std::string kNone;
    const std::string& type = def ? def->type : kNone;
    if (!v.IsString()) return NativeLiteral(v, type);
    std::string_view s = v.String();
    if (type == "@id" || type == "@vocab") {
      // With "@vocab" the string may also be a term of the context; with "@id" it is only resolved
      // as an IRI.
      auto iri = ExpandIri(ctx, s, type == "@vocab", true);
      if (!iri || IsKeyword(*iri)) return std::nullopt;
      return Resource(*iri, v);
    }
    if (IsDatatype(type)) return Term::Literal(std::string(s), type);
    // A language stated by the term, even an empty one, takes precedence over the default of the
    // context.
    const std::string& language = (def && def->has_language) ? def->language : ctx.language();
    return Term::Literal(std::string(s), std::string(rdf::kXsdString), language);
  }

  std::optional<Term> ValueObject(const ActiveContext& ctx, const std::vector<Member>& members, JsonValue obj) {
    // Members that are absent stay invalid, which valid() tells apart from an explicit null.
    // "@value" is present whenever ValueItem calls this.
    JsonValue value, type, language;
    for (const Member& m : members) {
      if (m.expanded == "@value") value = m.value;
      else if (m.expanded == "@type") type = m.value;
      else if (m.expanded == "@language") language = m.value;
      else if (m.expanded == "@index" || m.expanded == "@direction" || m.expanded.empty()) continue;
      else {
        Report("invalid value object", rdf::Severity::kError,
               "\"" + std::string(m.key.String()) + "\" is not allowed in a value object", m.key);
        return std::nullopt;
      }
    }
    if (type.valid() && language.valid()) {
      Report("invalid value object", rdf::Severity::kError, "a value object cannot have both \"@type\" and \"@language\"",
             obj);
      return std::nullopt;
    }
    std::string datatype;
    if (type.valid()) {
      auto iri = type.IsString() ? ExpandIri(ctx, type.String(), true, true) : std::nullopt;
      if (iri && *iri == "@json") {
        Report("unsupported JSON literal", rdf::Severity::kWarning, "JSON literals (\"@json\") are not supported", type);
        return std::nullopt;
      }
      if (!iri || !rdf::IsAbsoluteIri(*iri)) {
        Report("invalid typed value", rdf::Severity::kError, "the \"@type\" of a value must be an absolute IRI", type);
        return std::nullopt;
      }
      datatype = *iri;
    }
    // Comes after the checks on "@type", so a bad type is reported even beside a null value. The
    // null itself yields no object and no diagnostic.
    if (value.IsNull()) return std::nullopt;
    if (value.IsArray() || value.IsObject()) {
      Report("invalid value object value", rdf::Severity::kError, "\"@value\" must be a string, a number or a boolean",
             value);
      return std::nullopt;
    }
    if (language.valid()) {
      if (!language.IsString()) {
        Report("invalid language-tagged string", rdf::Severity::kError, "\"@language\" must be a string", language);
        return std::nullopt;
      }
      if (!value.IsString()) {
        Report("invalid language-tagged value", rdf::Severity::kError, "a value with a language must be a string", value);
        return std::nullopt;
      }
      return Term::Literal(std::string(value.String()), std::string(rdf::kXsdString), AsciiLower(language.String()));
    }
    if (!value.IsString()) return NativeLiteral(value, datatype);
    return Term::Literal(std::string(value.String()), datatype.empty() ? std::string(rdf::kXsdString) : datatype);
  }

  const JsonDocument& doc_;
  const ToRdfOptions& options_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::QuadSink& sink_;
  rdf::Diagnostics& diagnostics_;
  ContextProcessor processor_;
  // Labels as the document writes them, "_:" included, mapped to the issued ones.
  std::unordered_map<std::string, std::string> blank_labels_;
  // With std::equal_to<> this lets the cache be searched by string_view without building a string.
  // The standard guarantees that a string and a view of the same text hash alike.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using KeyCache = std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>>;
  std::unordered_map<const ActiveContext*, KeyCache> key_cache_;
  std::vector<CtxPtr> contexts_;  // every context with a cache entry, kept alive
  CtxPtr cached_ctx_;
  // Points into `key_cache_` at the entry for `cached_ctx_`; Members sets the two together.
  KeyCache* keys_ = nullptr;
  bool too_deep_reported_ = false;
};

}  // namespace

// Each call has its own Converter, so the same blank node label in two documents names two nodes,
// provided the caller's issuer does not repeat labels.
void ToRdf(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
           rdf::Diagnostics& diagnostics) {
  Converter(doc, options, blanks, sink, diagnostics).Run();
}

}  // namespace kelvane::jsonld
