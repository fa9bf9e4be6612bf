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

#include "core/hash.h"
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
  std::string type;     // "" (none), "@id", "@vocab", "@json", "@none" or an IRI
  bool has_language = false;
  std::string language;  // with has_language: empty means "no language"
  uint8_t container = kContainerNone;
  JsonValue context;  // a scoped context, when valid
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
  const std::string& original_base() const { return original_base_; }

 private:
  friend class ContextProcessor;
  friend class ContextBuilder;
  std::shared_ptr<const ActiveContext> parent_;
  // Looked up by string_view, without building a string per look-up.
  std::unordered_map<std::string, TermDefinition, StringHash, StringEqual> terms_;
  std::string base_, original_base_, vocab_, language_;
  bool has_base_ = false, has_vocab_ = false;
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

// Processes local contexts into new active contexts. Remote contexts are never fetched:
// only the built-in schema.org context resolves; any other gives an error.
class ContextProcessor {
 public:
  std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> Process(
      const std::shared_ptr<const ActiveContext>& active, JsonValue local, size_t depth = 0) const;

  // Layers deeper than this are merged, so term look-ups stay short.
  static constexpr size_t kMaxLayers = 8;
  // Contexts that name other contexts, nested deeper than this, fail (a context that includes
  // itself, directly or not).
  static constexpr size_t kMaxContextDepth = 16;

 private:
  std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> Reference(
      const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, size_t depth) const;
  std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> Layer(
      const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, size_t depth) const;
  static std::shared_ptr<ActiveContext> NewLayer(const std::shared_ptr<const ActiveContext>& result);
  static std::expected<void, JsonLdError> SetBase(ActiveContext& layer, JsonValue v);
  static std::expected<void, JsonLdError> SetVocab(ActiveContext& layer, JsonValue ctx, JsonValue v);
};

}  // namespace kelvane::jsonld
