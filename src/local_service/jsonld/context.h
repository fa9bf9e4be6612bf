// The active context of JSON-LD processing: term definitions, the vocabulary mapping, the
// base IRI and the default language, built from local contexts.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/hash.h"
#include "jsonld/context_loader.h"
#include "jsonld/json.h"
#include "rdf/diagnostic.h"

namespace kelvane::jsonld {

enum Container : uint8_t {
  kContainerNone = 0,
  kContainerList = 1,
  kContainerSet = 2,
  kContainerLanguage = 4,
  kContainerIndex = 8,
  kContainerId = 16,
  kContainerType = 32,
  kContainerGraph = 64,
};

struct TermDefinition {
  bool null = false;  // the term was defined as null: it maps to nothing
  std::string iri;    // an absolute IRI, a blank node identifier or a keyword
  bool reverse = false;
  bool prefix = false;  // may be used as the prefix of a compact IRI
  bool protected_term = false;
  std::string type;     // "" (none), "@id", "@vocab", "@json", "@none" or an IRI
  bool has_language = false;
  std::string language;  // with has_language: empty means "no language"
  bool has_direction = false;
  std::string direction;  // with has_direction: "ltr", "rtl" or empty (none)
  uint8_t container = kContainerNone;
  std::string index;  // a property-valued index: the term or IRI of the property
  std::string nest;   // "@nest" or a term that aliases it; empty when not nested
  JsonValue context;  // a scoped context, when valid
  std::string context_base;  // the URL of the remote context that defined it, if one did

  // The same definition, whether protected or not (scoped contexts compared as JSON).
  bool SameAs(const TermDefinition& other) const;
};

// Contexts are layered: a local context adds a layer over the active one instead of
// copying every term definition (the schema.org context alone has thousands).
class ActiveContext {
 public:
  static std::shared_ptr<const ActiveContext> Initial(std::string base);

  const TermDefinition* Find(std::string_view term) const;  // null definitions included
  const std::string& base() const { return base_; }
  bool has_base() const { return has_base_; }
  const std::string& vocab() const { return vocab_; }
  bool has_vocab() const { return has_vocab_; }
  const std::string& language() const { return language_; }
  const std::string& direction() const { return direction_; }
  const std::string& original_base() const { return original_base_; }
  // The context before a non-propagated one (a type-scoped context, or one with
  // "@propagate": false): what nested node objects go back to. Null when there is none.
  const std::shared_ptr<const ActiveContext>& previous() const { return previous_; }
  bool has_protected() const { return has_protected_; }

 private:
  friend class ContextProcessor;
  friend class ContextBuilder;
  std::shared_ptr<const ActiveContext> parent_;
  std::shared_ptr<const ActiveContext> previous_;
  // Looked up by string_view, without building a string per look-up.
  std::unordered_map<std::string, TermDefinition, StringHash, StringEqual> terms_;
  std::string base_, original_base_, vocab_, language_, direction_;
  bool has_base_ = false, has_vocab_ = false, has_protected_ = false;
  size_t depth_ = 0;  // layers below this one
};

// An error of context processing, with the JSON value at fault.
struct JsonLdError {
  std::string code;  // the JSON-LD error code, such as "invalid IRI mapping"
  std::string detail;
  JsonValue where;
};

bool IsKeyword(std::string_view s);
// "@" followed by letters only: reserved for keywords, ignored when not one.
bool HasKeywordForm(std::string_view s);

// Expands `value` as an IRI: a keyword, an absolute IRI, a blank node identifier ("_:x"),
// or (when neither applies and `document_relative` is off) the value as it is. Returns
// nullopt for a term mapped to null or a keyword-like string that is not a keyword.
std::optional<std::string> ExpandIri(const ActiveContext& ctx, std::string_view value, bool vocab,
                                     bool document_relative);
// The same, written over `out` (whose memory is reused); false where ExpandIri gives nullopt.
bool ExpandIriInto(const ActiveContext& ctx, std::string_view value, bool vocab, bool document_relative,
                   std::string& out);

// How a local context is applied.
struct ContextFlags {
  bool override_protected = false;  // a property-scoped context may redefine protected terms
  bool propagate = true;            // false for a type-scoped context
  bool validate_scoped = true;      // scoped contexts of the terms are checked as they are defined
  // What context IRIs resolve against, when not the document's URL (a scoped context
  // defined in a remote context).
  const std::string* base_url = nullptr;
};

class LocalContext;

// Processes local contexts into new active contexts, for one document. Remote contexts come
// from the built-in ones, then from `loader` (none: only the built-in ones resolve); each is
// loaded once per document, at most kMaxRemoteContexts of them, and one that includes itself
// is refused. A context of many terms fails part-way when the request is asked to stop
// (rdf::StopRequested); the caller tells that from an error of the document by the flag.
class ContextProcessor {
 public:
  explicit ContextProcessor(bool json_ld_10 = false, const ContextLoader* loader = nullptr)
      : json_ld_10_(json_ld_10), loader_(loader) {}

  std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> Process(
      const std::shared_ptr<const ActiveContext>& active, JsonValue local, ContextFlags flags = {},
      size_t depth = 0) const;

  // The "json-ld-1.0" processing mode: the features of JSON-LD 1.1 are errors.
  bool json_ld_10() const { return json_ld_10_; }

  // Layers deeper than this are merged, so term look-ups stay short.
  static constexpr size_t kMaxLayers = 8;
  // Contexts that name other contexts, nested deeper than this, fail (a context that includes
  // itself, directly or not).
  static constexpr size_t kMaxContextDepth = 16;
  // Remote contexts one document may load.
  static constexpr size_t kMaxRemoteContexts = 32;
  // Term definitions made inside each other (one that needs another first, a scoped
  // context's) deeper than this fail.
  static constexpr size_t kMaxDefinitionDepth = 256;

 private:
  friend class ContextBuilder;
  using Result = std::expected<std::shared_ptr<const ActiveContext>, JsonLdError>;
  Result Reference(const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, ContextFlags flags,
                   size_t depth) const;
  Result Layer(const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, ContextFlags flags,
               size_t depth) const;
  std::expected<JsonValue, JsonLdError> Load(const std::string& iri, JsonValue where) const;
  static std::shared_ptr<ActiveContext> NewLayer(const std::shared_ptr<const ActiveContext>& result);
  static std::expected<void, JsonLdError> SetBase(ActiveContext& layer, JsonValue v);
  std::expected<void, JsonLdError> ContextEntries(ActiveContext& layer, const LocalContext& local) const;

  bool json_ld_10_ = false;
  const ContextLoader* loader_ = nullptr;
  // The remote contexts loaded for this document, which the contexts made from them point
  // into, and the chain of those being processed (the innermost last).
  mutable std::unordered_map<std::string, std::shared_ptr<const JsonDocument>> loaded_;
  mutable std::vector<std::string> chain_;
  mutable size_t defining_ = 0;  // term definitions under way, each inside the one before
};

}  // namespace kelvane::jsonld
