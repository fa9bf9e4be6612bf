// The converter behind ToRdf, shared by the files of its steps: the walk of the document's
// top level (convert_walk.cc), node objects and their properties (convert_node.cc), property
// values and literals (convert_values.cc), index, @id, @type and graph containers
// (convert_maps.cc), lists (convert_list.cc), member keys under a context (convert_keys.cc),
// and the statements, terms and diagnostics it sends out (convert_emit.cc). Private to jsonld/.
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "jsonld/context.h"
#include "jsonld/to_rdf.h"
#include "rdf/cancellation.h"

namespace kelvane::jsonld::convert {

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

// A member key under one active context: its expansion, its role, its term definition and,
// for a property, the predicate term, so that a key met again costs one look-up.
struct KeyInfo {
  std::string expanded;  // empty when the key is dropped
  Role role = Role::kDropped;
  bool undefined = false;               // dropped, and worth a warning
  const TermDefinition* def = nullptr;  // null definitions left out
  Term predicate;
  bool valid_predicate = true;  // a well-formed IRI (checked, and reported, once)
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

// What the key of a map container adds to the node objects under it.
struct NodeExtras {
  const Term* subject = nullptr;  // an @id map's key: the subject of a node without "@id"
  const Term* type = nullptr;     // a @type map's key: a type of the node
  const Term* index_predicate = nullptr;  // a property-valued index: the property...
  Term index_value;                       // ...and the key as its value
};

using Objects = ScratchStack<ObjectList>::Lease;
using Members = ScratchStack<std::vector<Member>>::Lease;

class Converter {
 public:
  Converter(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
            rdf::Diagnostics& diagnostics)
      : doc_(doc),
        options_(options),
        blanks_(blanks),
        sink_(sink),
        diagnostics_(diagnostics),
        processor_(options.jsonld.json_ld_10, options.jsonld.loader) {}

  // False when the request was asked to stop (rdf::StopRequested) before the end: what the
  // sink was sent is then only a part of the document's statements.
  bool Run();

 private:
  // Whether the request was asked to stop, looked at once every rdf::StopCheck::kEvery steps (values,
  // node objects, statements); once it has, every step returns at once and sends nothing.
  [[gnu::always_inline]] bool Stopped() {
    return stop_();
  }

  // Inlined: it is asked for every value and key, and without offsets it is only the test.
  [[gnu::always_inline]] SourceRange R(JsonValue v) const {
    return options_.capture_offsets && v.valid() ? v.Range().Shifted(options_.offset_shift) : SourceRange{};
  }

  void Report(std::string_view code, rdf::Severity severity, std::string description, JsonValue where);
  void Report(const JsonLdError& e) { Report(e.code, rdf::Severity::kError, e.detail, e.where); }

  void Emit(const Term& s, SourceRange sr, const Term& p, SourceRange pr, const Term& o, SourceRange orange,
            const Graph& g);

  // Whether `t` is a blank node made for the item being read (not one the document names
  // "_:x", which any item may name again).
  bool Made(const Term& t) const { return t.IsBlank() && (named_blanks_.empty() || !named_blanks_.contains(t.value)); }

  // `local` over `ctx`; with `reuse`, the result is kept for the next time the same context
  // is applied over the same one (scoped contexts, applied again at every use).
  std::optional<CtxPtr> Apply(const CtxPtr& ctx, JsonValue local, ContextFlags flags = {}, bool reuse = false);
  // The context a node object value is read in: a context that does not propagate (a
  // type-scoped one) stops at nested node objects, which go back to the one before it, then
  // take the property's scoped context again.
  CtxPtr NodeContext(const CtxPtr& ctx, const TermDefinition* def, JsonValue v);
  // How a term's scoped context is applied.
  static ContextFlags ScopedFlags(const TermDefinition& def, bool override_protected);

  // The term for an expanded IRI or blank node identifier, written over `out`; false
  // (reported) for a relative IRI that no base resolves.
  bool Resource(std::string_view iri, JsonValue at, Term& out);

  // The caches of one active context. They hold the context, so its address is never reused
  // while it is a key.
  struct ContextCache {
    CtxPtr ctx;
    std::unordered_map<std::string, KeyInfo, StringHash, StringEqual> keys;
    std::unordered_map<std::string, Term, StringHash, StringEqual> types;  // resolved type IRIs
  };

  ContextCache& CacheOf(const CtxPtr& ctx);
  const KeyInfo& KeyOf(const CtxPtr& ctx, std::string_view key);
  // The members of `obj` with their keys expanded under `ctx`.
  Members MembersOf(const CtxPtr& ctx, JsonValue obj);

  // A top-level item: the root, an element of a root array, or of the root's "@graph". No
  // blank node made while reading one is used by another, which the sink is told after each.
  void Top(CtxPtr ctx, JsonValue v, const Graph& g, size_t depth);
  // The root's "@graph": each element is a top-level item.
  void TopGraph(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth);
  void GraphContents(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth);

  // A node object: its statements, and its subject written over `subject`. False when the
  // node is left out.
  bool Node(const CtxPtr& ctx, JsonValue obj, const std::vector<Member>& members, const Graph& g, size_t depth,
            Term& subject, const NodeExtras* extras = nullptr);
  void AddExtras(const NodeExtras& extras, const Term& subject, SourceRange sr, const Graph& g);
  // The node's "@id", found among its members and those of its nested objects; false
  // (reported) when there are two.
  bool SubjectId(const CtxPtr& ctx, const std::vector<Member>& members, JsonValue& id);
  CtxPtr NestContext(const CtxPtr& ctx, const Member& m);
  void Nest(const CtxPtr& ctx, const CtxPtr& type_ctx, const Member& m, const Term& subject, SourceRange sr,
            const Graph& g, size_t depth);
  void Included(const CtxPtr& ctx, JsonValue v, const Graph& g, size_t depth);
  bool HasList(const ActiveContext& ctx, const TermDefinition* def, JsonValue v);
  // Whether an IRI is fit for a statement (RFC 3987's characters; one fragment at most); a
  // statement with one that is not is left out, with a warning.
  bool ValidIri(const Term& t);
  // `type_ctx`: the context the node's types are read in (before its type-scoped contexts).
  void Properties(const CtxPtr& ctx, const CtxPtr& type_ctx, const std::vector<Member>& members, const Term& subject,
                  SourceRange sr, const Graph& g, size_t depth);
  void Types(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g);
  void Property(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g, size_t depth);
  void Reverse(const CtxPtr& ctx, const Member& m, const Term& subject, SourceRange sr, const Graph& g, size_t depth);

  // The RDF objects of one property value (a value, an array, a map of a container).
  void Values(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue v, const Graph& g,
              size_t depth, ObjectList& out);
  bool IsListObject(const ActiveContext& ctx, JsonValue v);
  // `extras`: what a map's key adds (the item is a value of a map container; a context that
  // does not propagate still holds then).
  void ValueItem(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth,
                 ObjectList& out, const NodeExtras* extras = nullptr);
  // The values of an index, @id or @type map, with what each key says about them.
  void MapValues(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue map, const Graph& g,
                 size_t depth, ObjectList& out);
  void MapItem(const CtxPtr& ctx, const TermDefinition* def, uint8_t container, JsonValue item, const Term* name,
               const NodeExtras& extras, const Graph& g, size_t depth, ObjectList& out);
  // A value of a graph container: a graph of its own (named `name`, or a new blank node),
  // whose name is the value.
  void GraphValue(const CtxPtr& ctx, JsonValue item, const Term* name, const NodeExtras* extras, const Graph& g,
                  size_t depth, ObjectList& out);
  // A nested node object as an object of `out`.
  void AddNode(const CtxPtr& ctx, JsonValue v, const std::vector<Member>& members, const Graph& g, size_t depth,
               ObjectList& out, const NodeExtras* extras = nullptr);
  // A list: its rdf:first and rdf:rest statements, and its head added to `out`.
  void List(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth, ObjectList& out);
  void LanguageMap(const ActiveContext& ctx, JsonValue v, ObjectList& out);
  void NativeLiteral(JsonValue v, std::string_view type, Term& out);
  // An rdf:JSON literal: the value in its canonical form.
  void JsonLiteral(JsonValue v, Term& out);
  bool Scalar(const ActiveContext& ctx, const TermDefinition* def, JsonValue v, const Graph& g, Term& out);
  bool ValueObject(const ActiveContext& ctx, const std::vector<Member>& members, JsonValue obj, const Graph& g,
                   Term& out);
  bool LanguageValue(JsonValue value, JsonValue language, JsonValue direction, const Graph& g, Term& out);
  // A string with a language and a base direction, in the form the options ask for.
  void DirectedString(std::string_view value, std::string_view language, std::string_view direction, const Graph& g,
                      Term& out);

  const JsonDocument& doc_;
  const ToRdfOptions& options_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::QuadSink& sink_;
  rdf::Diagnostics& diagnostics_;
  ContextProcessor processor_;
  std::optional<JsonDocument> expand_context_;  // the option's context, which contexts made from it point into
  std::unordered_map<std::string, std::string, StringHash, StringEqual> blank_labels_;
  std::unordered_set<std::string, StringHash, StringEqual> named_blanks_;  // the labels of blank_labels_
  std::unordered_map<const ActiveContext*, std::unique_ptr<ContextCache>> caches_;
  // Scoped contexts applied: by the context under them, the context's text and the flags.
  struct Applied {
    CtxPtr under, result;
  };
  std::map<std::tuple<const ActiveContext*, const char*, bool, bool>, Applied> applied_;
  const ActiveContext* cached_ctx_ = nullptr;
  ContextCache* cache_ = nullptr;
  ScratchStack<std::vector<Member>> members_;
  ScratchStack<ObjectList> objects_;
  std::string iri_;  // scratch for expanded IRIs and blank node labels
  bool too_deep_reported_ = false;
  rdf::StopCheck stop_;
  bool dropped_iri_ = false;  // set when Resource leaves out an IRI (a list keeps its cell)
};

}  // namespace kelvane::jsonld::convert
