#include "jsonld/to_rdf.h"

#include "core/hash.h"
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jsonld/context.h"
#include "rdf/iri.h"

namespace kelvane::jsonld {

std::string NumberLexical(double value, bool as_double, bool* is_integer) {
  bool integral = std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e21;
  if (is_integer) *is_integer = integral && !as_double;
  char buf[64];
  if (integral && !as_double) {
    if (value == 0) return "0";
    if (std::fabs(value) < 9.2e18)
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value)).ptr);
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
  // The form of JavaScript's toExponential(15) with the mantissa's trailing zeros cut, as
  // JSON-LD processors write doubles: 1.1 gives "1.1E0", 1e21 gives "1.0E21". to_chars
  // rounds exactly as printf's "%.15e" does, without the locale and the slow path.
  std::string_view s(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 15).ptr);
  size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  size_t dot = mantissa.find('.');
  size_t last = mantissa.find_last_not_of('0');
  mantissa = mantissa.substr(0, std::max(last + 1, dot + 2));
  std::string_view exponent = s.substr(e + 1);  // a sign, then at least two digits
  bool negative = exponent[0] == '-';
  exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  std::string out;
  out.reserve(mantissa.size() + exponent.size() + 2);
  out.append(mantissa).append(1, 'E');
  if (negative) out += '-';
  out.append(exponent);
  return out;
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

// What an expanded key means to the converter, decided once per key and context.
enum class Role : uint8_t {
  kDropped,  // not a keyword and not an IRI: left out
  kProperty,
  kContext,
  kId,
  kType,
  kGraph,
  kReverse,
  kIncluded,
  kNest,
  kIndex,
  kValue,
  kList,
  kSet,
  kLanguage,
  kDirection,
  kOtherKeyword,
};

Role RoleOf(std::string_view expanded) {
  if (expanded.empty()) return Role::kDropped;
  if (expanded[0] != '@' || !IsKeyword(expanded)) return Role::kProperty;
  static constexpr std::pair<std::string_view, Role> kRoles[] = {
      {"@context", Role::kContext}, {"@id", Role::kId},         {"@type", Role::kType},
      {"@graph", Role::kGraph},     {"@reverse", Role::kReverse}, {"@included", Role::kIncluded},
      {"@nest", Role::kNest},       {"@index", Role::kIndex},   {"@value", Role::kValue},
      {"@list", Role::kList},       {"@set", Role::kSet},       {"@language", Role::kLanguage},
      {"@direction", Role::kDirection}};
  for (const auto& [name, role] : kRoles)
    if (expanded == name) return role;
  return Role::kOtherKeyword;
}

// A member key under one active context: its expansion, its role, its term definition and,
// for a property, the predicate term, so that a key met again costs one look-up.
struct KeyInfo {
  std::string expanded;  // empty when the key is dropped
  Role role = Role::kDropped;
  bool undefined = false;  // dropped, and worth a warning
  const TermDefinition* def = nullptr;  // null definitions left out
  Term predicate;
};

struct Member {
  JsonValue key;
  JsonValue value;
  const KeyInfo* info;
  Role role() const { return info->role; }
  std::string_view expanded() const { return info->expanded; }
};

// Objects collected for one property. Slots are reused from one property to the next with
// the memory their terms hold, so filling a term rarely allocates.
class ObjectList {
 public:
  Object& Add() {
    if (size_ == slots_.size()) slots_.emplace_back();
    return slots_[size_++];
  }
  void DropLast() { --size_; }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Object& operator[](size_t i) { return slots_[i]; }
  Object* begin() { return slots_.data(); }
  Object* end() { return slots_.data() + size_; }

 private:
  std::vector<Object> slots_;
  size_t size_ = 0;
};

// Scratch containers lent out by nesting level: the converter recurses, each level takes one
// and gives it back on return, and the containers keep their memory between uses.
template <typename T>
class ScratchStack {
 public:
  class Lease {
   public:
    Lease(ScratchStack& stack, T& item) : stack_(&stack), item_(&item) {}
    Lease(Lease&& other) noexcept : stack_(std::exchange(other.stack_, nullptr)), item_(other.item_) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (stack_ != nullptr) --stack_->used_;
    }
    T& operator*() const { return *item_; }
    T* operator->() const { return item_; }

   private:
    ScratchStack* stack_;
    T* item_;
  };

  Lease Take() {
    if (used_ == items_.size()) items_.push_back(std::make_unique<T>());
    T& item = *items_[used_++];
    item.clear();
    return Lease(*this, item);
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
  size_t used_ = 0;
};

using Objects = ScratchStack<ObjectList>::Lease;
using Members = ScratchStack<std::vector<Member>>::Lease;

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
  // Inlined: it is asked for every value and key, and without offsets it is only the test.
  [[gnu::always_inline]] SourceRange R(JsonValue v) const {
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
    if (where.valid()) d.range = where.Range().Shifted(options_.offset_shift);
    d.metadata["code"] = std::string(code);
    diagnostics_.push_back(std::move(d));
  }
  void Report(const JsonLdError& e) { Report(e.code, rdf::Severity::kError, e.detail, e.where); }

  void Emit(const Term& s, SourceRange sr, const Term& p, SourceRange pr, const Term& o, SourceRange orange,
            const Graph& g) {
    unsigned made = (Made(s) ? rdf::QuadSink::kMadeSubject : 0u) | (Made(o) ? rdf::QuadSink::kMadeObject : 0u) |
                    (Made(g.name) ? rdf::QuadSink::kMadeGraph : 0u);
    if (made != 0) {
      sink_.AddScoped(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange}, made);
    } else {
      sink_.AddTerms(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange});
    }
  }

  // Whether `t` is a blank node made for the item being read (not one the document names
  // "_:x", which any item may name again).
  bool Made(const Term& t) const {
    return t.IsBlank() && (named_blanks_.empty() || !named_blanks_.contains(t.value));
  }

  std::optional<CtxPtr> Apply(const CtxPtr& ctx, JsonValue local) {
    auto r = processor_.Process(ctx, local);
    if (!r) {
      Report(r.error());
      return std::nullopt;
    }
    return *r;
  }

  // The term for an expanded IRI or blank node identifier, written over `out`; false
  // (reported) for a relative IRI that no base resolves.
  bool Resource(std::string_view iri, JsonValue at, Term& out) {
    if (iri.starts_with("_:")) {
      auto it = blank_labels_.find(iri);
      if (it == blank_labels_.end()) {
        it = blank_labels_.emplace(std::string(iri), blanks_.Next()).first;
        named_blanks_.insert(it->second);
      }
      out.AssignBlank(it->second);
      return true;
    }
    if (rdf::IsAbsoluteIri(iri)) {
      out.AssignIri(iri);
      return true;
    }
    Report("relative IRI", rdf::Severity::kWarning,
           "\"" + std::string(iri) + "\" is not an absolute IRI and no base IRI resolves it; the statement is left out",
           at);
    return false;
  }

  // The caches of one active context. They hold the context, so its address is never reused
  // while it is a key.
  struct ContextCache {
    CtxPtr ctx;
    std::unordered_map<std::string, KeyInfo, StringHash, StringEqual> keys;
    std::unordered_map<std::string, Term, StringHash, StringEqual> types;  // resolved type IRIs
  };

  ContextCache& CacheOf(const CtxPtr& ctx) {
    if (ctx.get() != cached_ctx_) {
      auto [it, inserted] = caches_.try_emplace(ctx.get());
      if (inserted) {
        it->second = std::make_unique<ContextCache>();
        it->second->ctx = ctx;
      }
      cached_ctx_ = ctx.get();
      cache_ = it->second.get();
    }
    return *cache_;
  }

  const KeyInfo& KeyOf(const CtxPtr& ctx, std::string_view key) {
    auto& keys = CacheOf(ctx).keys;
    auto it = keys.find(key);
    if (it != keys.end()) return it->second;
    KeyInfo info;
    if (auto e = ExpandIri(*ctx, key, true, false); e && (IsKeyword(*e) || e->find(':') != std::string::npos))
      info.expanded = std::move(*e);
    info.role = RoleOf(info.expanded);
    const TermDefinition* def = ctx->Find(key);
    info.undefined = info.expanded.empty() && def == nullptr && !HasKeywordForm(key);
    info.def = def && !def->null ? def : nullptr;
    if (info.role == Role::kProperty) info.predicate.AssignIri(info.expanded);
    return keys.emplace(std::string(key), std::move(info)).first->second;
  }

  // The members of `obj` with their keys expanded under `ctx`.
  Members MembersOf(const CtxPtr& ctx, JsonValue obj) {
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

  // A top-level item: the root, an element of a root array, or of the root's "@graph". No
  // blank node made while reading one is used by another, which the sink is told after each.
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
    Members members = MembersOf(ctx, v);
    bool graph_only = false, value_like = false;
    for (const Member& m : *members) {
      if (m.role() == Role::kGraph) graph_only = true;
      if (m.role() == Role::kValue || m.role() == Role::kList || m.role() == Role::kSet) value_like = true;
    }
    for (const Member& m : *members)
      if (m.role() != Role::kDropped && m.role() != Role::kGraph && m.role() != Role::kContext) graph_only = false;
    if (graph_only) {
      for (const Member& m : *members)
        if (m.role() == Role::kGraph) TopGraph(ctx, m.value, g, depth);
      return;
    }
    if (value_like) return;  // free-floating values and lists are dropped, as expansion does
    Objects subject = objects_.Take();
    Node(ctx, v, *members, g, depth, subject->Add().term);
    sink_.EndScope();
  }

  // The root's "@graph": each element is a top-level item.
  void TopGraph(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) TopGraph(ctx, v[i], g, depth + 1);
      return;
    }
    GraphContents(ctx, v, g, depth);
    sink_.EndScope();
  }

  void GraphContents(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth) {
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) GraphContents(ctx, v[i], g, depth + 1);
      return;
    }
    if (!v.IsObject()) return;
    Objects ignored = objects_.Take();
    ValueItem(ctx, nullptr, v, g, depth + 1, *ignored);
  }

  // A node object: its statements, and its subject written over `subject`. False when the
  // node is left out.
  bool Node(const CtxPtr& ctx, JsonValue obj, const std::vector<Member>& members, const Graph& g, size_t depth,
            Term& subject) {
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
      std::sort(types.begin(), types.end());
      for (std::string_view t : types) {
        const TermDefinition* def = ctx->Find(t);
        if (def && def->context.valid()) {
          auto applied = Apply(props_ctx, def->context);
          if (!applied) return false;
          props_ctx = *applied;
        }
      }
    }
    std::optional<Members> scoped;
    if (props_ctx != ctx) scoped.emplace(MembersOf(props_ctx, obj));
    const std::vector<Member>& props = scoped ? **scoped : members;

    bool has_subject = false;
    for (const Member& m : props) {
      if (m.role() != Role::kId) continue;
      if (!m.value.IsString()) {
        Report("invalid @id value", rdf::Severity::kError, "the value of \"@id\" must be a string", m.value);
        return false;
      }
      if (!ExpandIriInto(*ctx, m.value.String(), false, true, iri_)) {
        Report("invalid @id value", rdf::Severity::kError,
               "\"" + std::string(m.value.String()) + "\" is not an IRI", m.value);
        return false;
      }
      if (!Resource(iri_, m.value, subject)) return false;
      has_subject = true;
    }
    if (!has_subject) {
      blanks_.NextInto(iri_);
      subject.AssignBlank(iri_);
    }
    Properties(props_ctx, props, subject, R(obj), g, depth);
    return true;
  }

  void Properties(const CtxPtr& ctx, const std::vector<Member>& members, const Term& subject, SourceRange sr,
                  const Graph& g, size_t depth) {
    for (const Member& m : members) {
      switch (m.role()) {
        case Role::kDropped:
        case Role::kId:
        case Role::kContext:
        case Role::kIndex:
          break;
        case Role::kType:
          Types(ctx, m, subject, sr, g);
          break;
        case Role::kGraph:
          GraphContents(ctx, m.value, Graph{subject, sr}, depth);
          break;
        case Role::kReverse:
          Reverse(ctx, m, subject, sr, g, depth);
          break;
        case Role::kIncluded:
          GraphContents(ctx, m.value, g, depth);
          break;
        case Role::kNest:
          for (size_t i = 0, n = m.value.IsArray() ? m.value.size() : 1; i < n; ++i) {
            JsonValue nested = m.value.IsArray() ? m.value[i] : m.value;
            if (!nested.IsObject()) {
              Report("invalid @nest value", rdf::Severity::kError, "the value of \"@nest\" must be an object", nested);
              continue;
            }
            Properties(ctx, *MembersOf(ctx, nested), subject, sr, g, depth);
          }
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

  void Types(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g) {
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
      const Term& type = types.emplace(std::string(t.String()), std::move(term)).first->second;
      Emit(subject, sr, kType, R(m.key), type, R(t), g);
    }
  }

  void Property(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g, size_t depth) {
    if (std::string_view e = m.expanded(); e.size() >= 2 && e[0] == '_' && e[1] == ':') {
      Report("blank node predicate", rdf::Severity::kWarning,
             "\"" + std::string(m.key.String()) + "\" maps to a blank node, which cannot be a predicate; it is left out",
             m.key);
      return;
    }
    const TermDefinition* def = m.info->def;
    CtxPtr applied_ctx;
    if (def && def->context.valid()) {
      auto applied = Apply(ctx, def->context);
      if (!applied) return;
      applied_ctx = std::move(*applied);
    }
    const CtxPtr& vctx = applied_ctx ? applied_ctx : ctx;
    const Term& predicate = m.info->predicate;
    Objects objects = objects_.Take();
    Values(vctx, def, def ? def->container : uint8_t{kContainerNone}, m.value, g, depth, *objects);
    bool reverse = def && def->reverse;
    for (Object& o : *objects) {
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

  // The RDF objects of one property value (a value, an array, a map of a container).
  void Values(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue v, const Graph& g,
              size_t depth, ObjectList& out) {
    if (v.IsNull()) return;
    if (container & kContainerList) {
      if (v.IsObject() && IsListObject(*ctx, v)) {
        ValueItem(ctx, def, v, g, depth, out);
      } else {
        List(ctx, def, v, g, depth, out);
      }
      return;
    }
    if (v.IsObject() && (container & kContainerLanguage)) {
      LanguageMap(*ctx, v, out);
      return;
    }
    if (v.IsObject() && (container & kContainerIndex)) {
      for (size_t i = 0; i < v.size(); ++i) Values(ctx, def, container & ~kContainerIndex, v.Value(i), g, depth, out);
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

  bool IsListObject(const ActiveContext& ctx, JsonValue v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (auto e = ExpandIri(ctx, v.Key(i).String(), true, false); e && *e == "@list") return true;
    return false;
  }

  void ValueItem(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth,
                 ObjectList& out) {
    if (v.IsNull()) return;
    if (v.IsArray()) {
      Values(ctx, def, kContainerNone, v, g, depth, out);
      return;
    }
    if (!v.IsObject()) {
      Object& o = out.Add();
      if (Scalar(*ctx, def, v, o.term)) {
        o.range = R(v);
      } else {
        out.DropLast();
      }
      return;
    }
    if (JsonValue local = v.Find("@context"); local.valid()) {
      auto applied = Apply(ctx, local);
      if (!applied) return;
      AddNode(*applied, v, *MembersOf(*applied, v), g, depth + 1, out);
      return;
    }
    Members members = MembersOf(ctx, v);
    for (const Member& m : *members) {
      if (m.role() == Role::kValue) {
        Object& o = out.Add();
        if (ValueObject(*ctx, *members, v, o.term)) {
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
        Values(ctx, def, kContainerNone, m.value, g, depth, out);
        return;
      }
    }
    AddNode(ctx, v, *members, g, depth + 1, out);
  }

  // A nested node object as an object of `out`.
  void AddNode(const CtxPtr& ctx, JsonValue v, const std::vector<Member>& members, const Graph& g, size_t depth,
               ObjectList& out) {
    // The slot is taken before the node's own statements are made: they use lists of deeper
    // levels, never `out`, so the slot stays where it is.
    Object& o = out.Add();
    if (Node(ctx, v, members, g, depth, o.term)) {
      o.range = R(v);
    } else {
      out.DropLast();
    }
  }

  // A list: its rdf:first and rdf:rest statements, and its head added to `out`.
  void List(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth, ObjectList& out) {
    Objects items = objects_.Take();
    for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n; ++i) {
      JsonValue item = v.IsArray() ? v[i] : v;
      if (item.IsArray()) {
        List(ctx, def, item, g, depth + 1, *items);  // a list of lists
      } else {
        ValueItem(ctx, def, item, g, depth, *items);
      }
    }
    static const Term kFirst = Term::Iri(std::string(rdf::kRdfFirst));
    static const Term kRest = Term::Iri(std::string(rdf::kRdfRest));
    static const Term kNil = Term::Iri(std::string(rdf::kRdfNil));
    SourceRange lr = R(v);
    if (items->empty()) {
      Object& o = out.Add();
      o.term = kNil;
      o.range = lr;
      return;
    }
    // Two blank nodes at a time: the current cell and the next.
    Objects cells = objects_.Take();
    cells->Add();
    cells->Add();
    Term* cell = &(*cells)[0].term;
    blanks_.NextInto(iri_);
    cell->AssignBlank(iri_);
    Object& head = out.Add();
    head.term = *cell;
    head.range = lr;
    // A cell is the subject of its two statements only, so they are unique.
    auto emit = [&](const Term& p, const Term& o, SourceRange orange) {
      sink_.AddUnique(*cell, p, o, g.name, StatementOffsets{g.range, lr, SourceRange{}, orange});
    };
    for (size_t i = 0; i < items->size(); ++i) {
      emit(kFirst, (*items)[i].term, (*items)[i].range);
      if (i + 1 == items->size()) {
        emit(kRest, kNil, SourceRange{});
        break;
      }
      Term& next = (*cells)[(i + 1) % 2].term;
      blanks_.NextInto(iri_);
      next.AssignBlank(iri_);
      emit(kRest, next, lr);
      cell = &next;
    }
  }

  void LanguageMap(const ActiveContext& ctx, JsonValue v, ObjectList& out) {
    for (size_t i = 0; i < v.size(); ++i) {
      std::string_view key = v.Key(i).String();
      auto expanded = ExpandIri(ctx, key, true, false);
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

  static bool IsDatatype(std::string_view type) {
    return !type.empty() && type != "@id" && type != "@vocab" && type != "@none" && type != "@json";
  }

  // "0", or an optional minus and 1 to 15 digits without a leading zero.
  static bool IsPlainInteger(std::string_view text) {
    if (text == "0") return true;
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    if (text.empty() || text.size() > 15 || text[0] == '0') return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  void NativeLiteral(JsonValue v, std::string_view type, Term& out) {
    bool typed = IsDatatype(type);
    if (v.IsBool()) {
      out.AssignLiteral(v.Bool() ? "true" : "false", typed ? type : rdf::kXsdBoolean);
      return;
    }
    const bool as_double = typed && type == rdf::kXsdDouble;
    // An integer of up to 15 digits as written is its own canonical form (JSON allows no
    // leading zeros), with no round trip through a double.
    if (std::string_view text = v.NumberText(); !as_double && IsPlainInteger(text)) {
      out.AssignLiteral(text, typed ? type : rdf::kXsdInteger);
      return;
    }
    bool is_integer = false;
    std::string lexical = NumberLexical(v.Number(), as_double, &is_integer);
    out.AssignLiteral(lexical, typed ? type : (is_integer ? rdf::kXsdInteger : rdf::kXsdDouble));
  }

  bool Scalar(const ActiveContext& ctx, const TermDefinition* def, JsonValue v, Term& out) {
    std::string_view type = def ? std::string_view(def->type) : std::string_view();
    if (!v.IsString()) {
      NativeLiteral(v, type, out);
      return true;
    }
    std::string_view s = v.String();
    if (type == "@id" || type == "@vocab") {
      if (!ExpandIriInto(ctx, s, type == "@vocab", true, iri_) || IsKeyword(iri_)) return false;
      return Resource(iri_, v, out);
    }
    if (IsDatatype(type)) {
      out.AssignLiteral(s, type);
      return true;
    }
    const std::string& language = (def && def->has_language) ? def->language : ctx.language();
    out.AssignLiteral(s, rdf::kXsdString, language);
    return true;
  }

  bool ValueObject(const ActiveContext& ctx, const std::vector<Member>& members, JsonValue obj, Term& out) {
    JsonValue value, type, language;
    for (const Member& m : members) {
      switch (m.role()) {
        case Role::kValue: value = m.value; break;
        case Role::kType: type = m.value; break;
        case Role::kLanguage: language = m.value; break;
        case Role::kIndex:
        case Role::kDirection:
        case Role::kDropped:
          break;
        default:
          Report("invalid value object", rdf::Severity::kError,
                 "\"" + std::string(m.key.String()) + "\" is not allowed in a value object", m.key);
          return false;
      }
    }
    if (type.valid() && language.valid()) {
      Report("invalid value object", rdf::Severity::kError, "a value object cannot have both \"@type\" and \"@language\"",
             obj);
      return false;
    }
    std::string datatype;
    if (type.valid()) {
      auto iri = type.IsString() ? ExpandIri(ctx, type.String(), true, true) : std::nullopt;
      if (iri && *iri == "@json") {
        Report("unsupported JSON literal", rdf::Severity::kWarning, "JSON literals (\"@json\") are not supported", type);
        return false;
      }
      if (!iri || !rdf::IsAbsoluteIri(*iri)) {
        Report("invalid typed value", rdf::Severity::kError, "the \"@type\" of a value must be an absolute IRI", type);
        return false;
      }
      datatype = *iri;
    }
    if (value.IsNull()) return false;
    if (value.IsArray() || value.IsObject()) {
      Report("invalid value object value", rdf::Severity::kError, "\"@value\" must be a string, a number or a boolean",
             value);
      return false;
    }
    if (language.valid()) {
      if (!language.IsString()) {
        Report("invalid language-tagged string", rdf::Severity::kError, "\"@language\" must be a string", language);
        return false;
      }
      if (!value.IsString()) {
        Report("invalid language-tagged value", rdf::Severity::kError, "a value with a language must be a string", value);
        return false;
      }
      out.AssignLiteral(value.String(), rdf::kXsdString, AsciiLower(language.String()));
      return true;
    }
    if (!value.IsString()) {
      NativeLiteral(value, datatype, out);
      return true;
    }
    out.AssignLiteral(value.String(), datatype.empty() ? rdf::kXsdString : std::string_view(datatype));
    return true;
  }

  const JsonDocument& doc_;
  const ToRdfOptions& options_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::QuadSink& sink_;
  rdf::Diagnostics& diagnostics_;
  ContextProcessor processor_;
  std::unordered_map<std::string, std::string, StringHash, StringEqual> blank_labels_;
  std::unordered_set<std::string, StringHash, StringEqual> named_blanks_;  // the labels of blank_labels_
  std::unordered_map<const ActiveContext*, std::unique_ptr<ContextCache>> caches_;
  const ActiveContext* cached_ctx_ = nullptr;
  ContextCache* cache_ = nullptr;
  ScratchStack<std::vector<Member>> members_;
  ScratchStack<ObjectList> objects_;
  std::string iri_;  // scratch for expanded IRIs and blank node labels
  bool too_deep_reported_ = false;
};

}  // namespace

void ToRdf(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
           rdf::Diagnostics& diagnostics) {
  Converter(doc, options, blanks, sink, diagnostics).Run();
}

bool StreamNQuads(const JsonDocument& doc, const std::string& base, bool with_graph, const rdf::ByteWriter& write) {
  rdf::NQuadsStreamWriter out(with_graph, write);
  rdf::BlankNodeIssuer blanks;
  rdf::Diagnostics ignored;
  ToRdfOptions options;
  options.base = base;
  options.capture_offsets = false;
  ToRdf(doc, options, blanks, out, ignored);
  return out.Finish();
}

}  // namespace kelvane::jsonld
