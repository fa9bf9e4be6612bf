/*
 * Builds JSON-LD active contexts from local contexts and expands names against them.
 * ContextProcessor::Process folds contexts from left to right: a string goes through Reference and
 * Load and back into Process, an object becomes a new ActiveContext layer over the result so far.
 * Within a layer the base, vocabulary and defaults are set before ContextBuilder defines the
 * terms, whose expansion reads them. Lookups walk the layers through their parent links, nearest
 * first. The processor's chain_, loaded_ and defining_ carry state across the nested calls, so the
 * order of changes to them matters.
 */
#include "jsonld/context.h"
#include "core/strings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>

#include "jsonld/builtin_contexts.h"
#include "jsonld/canonical_json.h"
#include "rdf/cancellation.h"
#include "rdf/iri.h"

namespace kelvane::jsonld {
namespace {

// The size is written out and must grow with the list. The last five belong to JSON-LD framing,
// yet count as keywords here too, so they cannot be defined as terms.
constexpr std::array<std::string_view, 28> kKeywords = {
    "@base",     "@container", "@context",  "@direction", "@graph", "@id",       "@import",
    "@included", "@index",     "@json",     "@language",  "@list",  "@nest",     "@none",
    "@prefix",   "@propagate", "@protected", "@reverse",  "@set",   "@type",     "@value",
    "@version",  "@vocab",     "@default",  "@embed",     "@explicit", "@omitDefault", "@requireAll"};

// Decides whether a term defined by a plain string may serve as a prefix: "ex:ns/" ends in a
// delimiter and qualifies, "ex:name" does not.
bool EndsWithGenDelim(std::string_view iri) {
  return !iri.empty() && std::string_view(":/?#[]@").find(iri.back()) != std::string_view::npos;
}

// The result converts to any std::expected with this error type, so steps and whole contexts can
// fail through the same call. `where` is the JSON value the error is reported at.
std::unexpected<JsonLdError> Error(std::string code, std::string detail, JsonValue where) {
  return std::unexpected(JsonLdError{std::move(code), std::move(detail), where});
}

// Gives an empty string for a value that is absent, so that two definitions without a scoped
// context compare equal.
std::string CanonicalText(JsonValue v) {
  std::string out;
  if (v.valid()) AppendCanonicalJson(v, out);
  return out;
}

// The entries a term definition may have.
bool IsTermDefinitionKey(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"@id",    "@reverse", "@container", "@context", "@direction", "@index",
                                               "@language", "@nest",  "@prefix",    "@protected", "@type"};
  return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

}  // namespace

// Decides whether a protected term is merely repeated. protected_term itself is not compared, so a
// repetition that differs in protection alone still matches. Scoped contexts are compared by
// canonical text, which makes member order and whitespace irrelevant.
bool TermDefinition::SameAs(const TermDefinition& o) const {
  return null == o.null && iri == o.iri && reverse == o.reverse && prefix == o.prefix && type == o.type &&
         has_language == o.has_language && language == o.language && has_direction == o.has_direction &&
         direction == o.direction && container == o.container && index == o.index && nest == o.nest &&
         context.valid() == o.context.valid() && CanonicalText(context) == CanonicalText(o.context);
}

bool IsKeyword(std::string_view s) {
  if (s.size() < 3 || s[0] != '@') return false;
  return std::find(kKeywords.begin(), kKeywords.end(), s) != kKeywords.end();
}

// True for real keywords as well as for words that merely look like one, such as "@foo"; callers
// combine it with IsKeyword to tell them apart. "@" alone and "@a1" do not have the form.
bool HasKeywordForm(std::string_view s) {
  if (s.size() < 2 || s[0] != '@') return false;
  return std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isalpha(c); });
}

// The base counts as present only when it has a scheme. original_base_ keeps the starting value,
// which a null context goes back to whatever "@base" did in between.
std::shared_ptr<const ActiveContext> ActiveContext::Initial(std::string base) {
  auto ctx = std::make_shared<ActiveContext>();
  ctx->has_base_ = rdf::HasScheme(base);
  // Copied before the next line moves the string away.
  ctx->base_ = base;
  ctx->original_base_ = std::move(base);
  return ctx;
}

// The nearest layer that has the term decides, even with a null definition, which thereby hides an
// outer one. The pointer leads into a layer and is good only as long as that layer lives and keeps
// the entry.
const TermDefinition* ActiveContext::Find(std::string_view term) const {
  for (const ActiveContext* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->terms_.empty()) continue;
    auto it = c->terms_.find(term);
    if (it != c->terms_.end()) return &it->second;
  }
  return nullptr;
}

std::optional<std::string> ExpandIri(const ActiveContext& ctx, std::string_view value, bool vocab,
                                     bool document_relative) {
  std::string out;
  if (!ExpandIriInto(ctx, value, vocab, document_relative, out)) return std::nullopt;
  return out;
}

// The order of the readings is the rule here: keyword, alias, whole term, compact IRI, absolute
// IRI, then vocabulary or base. False means that the value is to be ignored, and `out` is then
// left untouched.
bool ExpandIriInto(const ActiveContext& ctx, std::string_view value, bool vocab, bool document_relative,
                   std::string& out) {
  if (IsKeyword(value)) {
    out.assign(value);
    return true;
  }
  if (HasKeywordForm(value)) return false;
  // Aliases are honoured whether or not `vocab` is set; ordinary terms count only in the
  // vocabulary reading below.
  if (const TermDefinition* def = ctx.Find(value); def && !def->null && IsKeyword(def->iri)) {
    out.assign(def->iri);  // an alias of a keyword
    return true;
  }
  if (vocab) {
    if (const TermDefinition* def = ctx.Find(value)) {
      if (def->null) return false;
      out.assign(def->iri);
      return true;
    }
  }
  // A colon in first place marks no prefix, so ":x" goes on to the vocabulary or base.
  if (size_t colon = value.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string_view prefix = value.substr(0, colon), suffix = value.substr(colon + 1);
    if (prefix == "_" || suffix.starts_with("//")) {
      out.assign(value);
      return true;
    }
    // The prefix flag is required here, so a term that was not marked as usable for prefixes does
    // not rewrite "term:x".
    if (const TermDefinition* def = ctx.Find(prefix); def && !def->null && def->prefix) {
      out.assign(def->iri).append(suffix);
      return true;
    }
    if (rdf::IsAbsoluteIri(value)) {
      out.assign(value);
      return true;
    }
  }
  // The vocabulary goes before the base when both are allowed. It is joined by plain
  // concatenation: "name" under "ex:ns/" gives "ex:ns/name", with no resolving of relative paths.
  if (vocab && ctx.has_vocab()) {
    out.assign(ctx.vocab()).append(value);
  } else if (document_relative && ctx.has_base()) {
    out = rdf::ResolveIri(ctx.base(), value);
  } else {
    out.assign(value);
  }
  return true;
}

// A local context object, with the context it imports ("@import") under it: its own
// entries first. The entries of a large one are found through an index, so that defining
// each of its terms is not a scan of all of them.
class LocalContext {
 public:
  // Up to 16 entries in all, index_ stays empty, and that emptiness is what the lookups test to
  // choose scanning. The index holds views of the keys, so the JSON documents must outlive this
  // object.
  LocalContext(JsonValue own, JsonValue imported) : own_(own), imported_(imported) {
    const size_t n = own.size() + (imported.valid() ? imported.size() : 0);
    if (n <= kScanned) return;
    index_.reserve(n);
    // The last entry of a name counts, as JsonValue::Find has it; the own ones over the imported.
    for (size_t i = 0; imported.valid() && i < imported.size(); ++i)
      index_.insert_or_assign(imported.Key(i).String(), Entry{imported.Value(i), false});
    // Inserted after the imported entries so that they overwrite those of the same name and carry
    // the `own` mark.
    for (size_t i = 0; i < own.size(); ++i) index_.insert_or_assign(own.Key(i).String(), Entry{own.Value(i), true});
  }

  // An absent key gives an invalid value, which differs from an entry that is present and null. An
  // own null entry therefore hides the imported one.
  JsonValue Find(std::string_view key) const {
    if (!index_.empty()) {
      auto it = index_.find(key);
      return it != index_.end() ? it->second.value : JsonValue();
    }
    JsonValue v = own_.Find(key);
    return v.valid() || !imported_.valid() ? v : imported_.Find(key);
  }
  // Stops as soon as `f` returns false and reports whether it ran to the end. Imported keys that
  // the context overrides are left out, as they were visited among its own.
  template <typename F>
  bool ForEachKey(F&& f) const {
    for (size_t i = 0; i < own_.size(); ++i)
      if (!f(own_.Key(i).String())) return false;
    for (size_t i = 0; imported_.valid() && i < imported_.size(); ++i)
      if (std::string_view k = imported_.Key(i).String(); !HasOwn(k) && !f(k)) return false;
    return true;
  }

 private:
  static constexpr size_t kScanned = 16;  // entries found by a scan
  struct Entry {
    JsonValue value;
    bool own;
  };
  // Tells an overriding entry from an imported one, which Find cannot do because it returns just
  // the value.
  bool HasOwn(std::string_view key) const {
    if (index_.empty()) return own_.Find(key).valid();
    auto it = index_.find(key);
    return it != index_.end() && it->second.own;
  }

  JsonValue own_, imported_;
  std::unordered_map<std::string_view, Entry, StringHash, StringEqual> index_;
};

// Builds one layer: the definitions of one local context object over the active context
// (Create Term Definition, for each term of the local context).
class ContextBuilder {
 public:
  using Step = std::expected<void, JsonLdError>;

  // The processor, the layer and the local context are held by reference and must outlive the
  // builder. `protected_default` is what "@protected" on the whole context gives to terms that do
  // not set it themselves.
  ContextBuilder(const ContextProcessor& processor, ActiveContext& result, const LocalContext& local,
                 ContextFlags flags, bool protected_default)
      : processor_(processor), result_(result), local_(local), flags_(flags), protected_default_(protected_default) {}

  // Stops at the first error, which leaves the layer partly filled; Layer then returns the error
  // and drops it.
  Step DefineAll() {
    Step status;
    rdf::StopCheck stop;
    local_.ForEachKey([&](std::string_view key) {
      // A context of many terms is a long step of its own: a stop of the request ends it.
      if (stop()) {
        status = Error("processing stopped", "the request was asked to stop", JsonValue());
        return false;
      }
      // These entries configure the context and define no terms; Layer and ContextEntries deal
      // with the ones that have an effect. Other keywords go on to Define, which accepts "@type"
      // in a limited form and refuses the rest.
      if (key == "@base" || key == "@vocab" || key == "@language" || key == "@version" || key == "@import" ||
          key == "@direction" || key == "@propagate" || key == "@protected")
        return true;
      status = Define(key);
      return status.has_value();
    });
    return status;
  }

  // IRI expansion while the layer is being built: terms of the local context used before
  // their own definition is reached are defined first.
  std::expected<std::optional<std::string>, JsonLdError> Expand(std::string_view value, bool vocab,
                                                                 bool document_relative) {
    // Keywords are passed straight on, since asking Define for one would report a redefinition.
    if (!IsKeyword(value) && !HasKeywordForm(value)) {
      // A definition still in progress makes Define return the cycle error, so a mutual dependency
      // surfaces here instead of recursing.
      if (local_.Find(value).valid()) {
        if (auto r = Define(value); !r) return std::unexpected(r.error());
      }
      // In "ex:name" the term "ex" must be ready as well, because the expansion below reads its
      // IRI and its prefix flag from the layer.
      if (size_t colon = value.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view prefix = value.substr(0, colon);
        if (prefix != "_" && !value.substr(colon + 1).starts_with("//") && local_.Find(prefix).valid()) {
          if (auto r = Define(prefix); !r) return std::unexpected(r.error());
        }
      }
    }
    return ExpandIri(result_, value, vocab, document_relative);
  }

 private:
  bool v10() const { return processor_.json_ld_10(); }

  // A term's definition may need another's first, and that one a third's (or a scoped
  // context's terms): how deep these go is bounded, so that they never run out the stack.
  Step Define(std::string_view term) {
    // The counter lives in the processor and not in this builder, so levels opened by nested
    // builders for scoped contexts add to the same total.
    if (processor_.defining_ >= ContextProcessor::kMaxDefinitionDepth)
      return Error("context overflow",
                   "term definitions depend on each other more than " +
                       std::to_string(ContextProcessor::kMaxDefinitionDepth) + " levels deep",
                   local_.Find(term));
    ++processor_.defining_;
    Step r = DefineTerm(term);
    // Errors are returned and not thrown, so this line runs on success and failure alike and the
    // count stays balanced.
    --processor_.defining_;
    return r;
  }

  // Create Term Definition: the checks on the term itself, then the steps of its definition.
  Step DefineTerm(std::string_view term) {
    std::string key(term);
    // With {"a": "b:x", "b": "a:y"}, defining "a" expands "b:x" and so defines "b", which expands
    // "a:y" and comes back to "a" while its mark is still false: a cycle. A mark of true means
    // that the work is done, and the call succeeds at once.
    if (auto it = defined_.find(key); it != defined_.end()) {
      if (it->second) return {};
      return Error("cyclic IRI mapping", "the definition of \"" + key + "\" depends on itself", local_.Find(term));
    }
    JsonValue value = local_.Find(term);
    if (term.empty()) return Error("invalid term definition", "a term must not be empty", value);
    // Set before anything is expanded, as this mark is what reveals a cycle.
    defined_[key] = false;
    // Outside the 1.0 mode "@type" may pass, and then only in the form that IsTypeDefinition
    // allows.
    if (IsKeyword(term) && !(term == "@type" && !v10() && IsTypeDefinition(value)))
      return Error("keyword redefinition", "the keyword \"" + key + "\" cannot be redefined", value);
    if (HasKeywordForm(term) && !IsKeyword(term)) {
      defined_[key] = true;
      return {};  // reserved for future keywords: ignored
    }
    // Looked up before this term is stored, because it is the definition that a protected term
    // must be compared with.
    const TermDefinition* previous = result_.Find(term);
    TermDefinition def;
    bool simple = value.IsString();
    if (!simple && !value.IsObject() && !value.IsNull())
      return Error("invalid term definition", "the definition of \"" + key + "\" must be a string, an object or null",
                   value);
    if (value.IsObject()) {
      for (size_t i = 0; i < value.size(); ++i)
        if (!IsTermDefinitionKey(value.Key(i).String()))
          return Error(
              "invalid term definition",
              "\"" + std::string(value.Key(i).String()) + "\" is not allowed in the definition of \"" + key + "\"",
              value.Key(i));
      // The type mapping has to be known before ContainerMapping runs, which checks it for type
      // maps and supplies a default.
      if (auto r = Protection(key, value, def); !r) return r;
      if (auto r = TypeMapping(key, value, def); !r) return r;
    } else {
      def.protected_term = protected_default_;
    }
    bool ignored = false;
    if (auto r = IriMapping(term, value, simple, def, ignored); !r) return r;
    // Nothing is stored for an ignored term, so a definition from an outer layer stays visible.
    // The mark is still set, or a later use would look like a cycle.
    if (ignored) {
      defined_[key] = true;
      return {};
    }
    // The container comes first of these steps, because "@index" is checked against it. Reverse
    // properties take the other branch, with its narrower choice of containers.
    if (value.IsObject() && !def.reverse) {
      if (auto r = ContainerMapping(key, value, def); !r) return r;
      if (auto r = IndexAndContext(key, value, def); !r) return r;
      if (auto r = LanguageAndDirection(key, value, def); !r) return r;
      if (auto r = NestAndPrefix(term, value, def); !r) return r;
    } else if (value.IsObject()) {
      if (auto r = ReverseContainer(value, def); !r) return r;
    }
    // A protected term may be stated again with the same meaning. The earlier definition is then
    // kept, so the repetition cannot take the protection away.
    if (previous && previous->protected_term && !flags_.override_protected && !def.reverse) {
      if (!def.SameAs(*previous))
        return Error("protected term redefinition", "the protected term \"" + key + "\" cannot be redefined", value);
      def = *previous;
    }
    // Process reads this flag to refuse a null context, which spares it a search through all the
    // layers.
    if (def.protected_term) result_.has_protected_ = true;
    // Stored only when complete, so a lookup during the steps above finds the outer definition or
    // nothing, not a half-made one.
    result_.terms_[key] = std::move(def);
    defined_[key] = true;
    return {};
  }

  // "@type" may be given {"@container": "@set"} and "@protected", nothing else.
  static bool IsTypeDefinition(JsonValue value) {
    // An empty object is refused too, since it would define nothing.
    if (!value.IsObject() || value.size() == 0) return false;
    for (size_t i = 0; i < value.size(); ++i) {
      std::string_view k = value.Key(i).String();
      JsonValue v = value.Value(i);
      if (k == "@container" && v.IsString() && v.String() == "@set") continue;
      if (k == "@protected") continue;
      return false;
    }
    return true;
  }

  // An explicit value, false included, overrides the default of the context.
  Step Protection(const std::string& key, JsonValue value, TermDefinition& def) {
    JsonValue p = value.Find("@protected");
    if (!p.valid()) {
      def.protected_term = protected_default_;
      return {};
    }
    if (v10()) return Error("invalid term definition", "\"@protected\" is not JSON-LD 1.0", p);
    if (!p.IsBool())
      return Error("invalid @protected value", "\"@protected\" of \"" + key + "\" must be true or false", p);
    def.protected_term = p.Bool();
    return {};
  }

  // "@type": a keyword the definition may name, or an absolute IRI.
  Step TypeMapping(const std::string& key, JsonValue value, TermDefinition& def) {
    JsonValue type = value.Find("@type");
    if (!type.valid()) return {};
    if (!type.IsString()) return Error("invalid type mapping", "\"@type\" of \"" + key + "\" must be a string", type);
    // Expanded as a vocabulary term, so "@type" may name another term of this context, which is
    // then defined first.
    auto t = Expand(type.String(), true, false);
    if (!t) return std::unexpected(t.error());
    // "@json" and "@none" are refused in the 1.0 mode, where they are not type mappings.
    if (!*t || (**t != "@id" && **t != "@vocab" && **t != "@json" && **t != "@none" && !rdf::IsAbsoluteIri(**t)) ||
        (v10() && (**t == "@json" || **t == "@none")))
      return Error("invalid type mapping", "\"" + std::string(type.String()) + "\" is not an IRI", type);
    def.type = **t;
    return {};
  }

  // The IRI a term maps to: from "@reverse", from "@id", or derived from the term itself.
  // `ignored`: the term maps to something of keyword form, and is left out.
  Step IriMapping(std::string_view term, JsonValue value, bool simple, TermDefinition& def, bool& ignored) {
    // A null value stores a null definition, which is more than no definition: it hides an outer
    // term of that name and makes ExpandIriInto ignore the word.
    if (value.IsNull()) {
      def.null = true;
      return {};
    }
    JsonValue id = simple ? value : value.Find("@id");
    JsonValue reverse = simple ? JsonValue() : value.Find("@reverse");
    if (reverse.valid()) return ReverseMapping(value, id, reverse, def, ignored);
    // An "@id" equal to the term says nothing new and is treated as absent. Expanding it would ask
    // for the term being defined and end in the cycle error.
    if (id.valid() && !(id.IsString() && id.String() == term)) return IdMapping(term, id, simple, def, ignored);
    return DerivedMapping(term, value, def);
  }

  Step ReverseMapping(JsonValue value, JsonValue id, JsonValue reverse, TermDefinition& def, bool& ignored) {
    if (id.valid() || value.Find("@nest").valid())
      return Error("invalid reverse property", "\"@reverse\" cannot be used with \"@id\" or \"@nest\"", value);
    if (!reverse.IsString()) return Error("invalid IRI mapping", "\"@reverse\" must be a string", reverse);
    // Text of keyword form drops the whole term without an error, the same treatment that
    // IdMapping gives to unknown words of that form.
    if (HasKeywordForm(reverse.String())) {
      ignored = true;
      return {};
    }
    auto r = Expand(reverse.String(), true, false);
    if (!r) return std::unexpected(r.error());
    // A colon is the test for an IRI or a blank node label; a word that expanded to plain text has
    // none.
    if (!*r || (*r)->find(':') == std::string::npos)
      return Error("invalid IRI mapping", "\"" + std::string(reverse.String()) + "\" is not an IRI", reverse);
    def.iri = **r;
    def.reverse = true;
    return {};
  }

  Step ReverseContainer(JsonValue value, TermDefinition& def) {
    JsonValue c = value.Find("@container");
    // A null container counts as none, as it does in ContainerMapping.
    if (!c.valid() || c.IsNull()) return {};
    if (!c.IsString() || (c.String() != "@set" && c.String() != "@index"))
      return Error("invalid reverse property", "a reverse property may only be a set or an index", c);
    def.container = c.String() == "@set" ? kContainerSet : kContainerIndex;
    return {};
  }

  // A string definition arrives here as its own "@id", with `simple` set, which matters only for
  // the prefix rule at the end.
  Step IdMapping(std::string_view term, JsonValue id, bool simple, TermDefinition& def, bool& ignored) {
    if (id.IsNull()) {
      def.null = true;
      return {};
    }
    if (!id.IsString())
      return Error("invalid IRI mapping", "\"@id\" of \"" + std::string(term) + "\" must be a string", id);
    if (!IsKeyword(id.String()) && HasKeywordForm(id.String())) {
      ignored = true;
      return {};
    }
    auto r = Expand(id.String(), true, false);
    if (!r) return std::unexpected(r.error());
    // The value names a term that is itself null or otherwise ignored, so this term becomes null
    // as well.
    if (!*r) {
      def.null = true;
      return {};
    }
    // Keywords are let through because this is how aliases are made: {"id": "@id"} stores "@id" as
    // the IRI of "id".
    if (!IsKeyword(**r) && (*r)->find(':') == std::string::npos)
      return Error("invalid IRI mapping", "\"" + std::string(id.String()) + "\" is not an IRI", id);
    if (**r == "@context") return Error("invalid keyword alias", "\"@context\" cannot be aliased", id);
    def.iri = **r;
    // Searching from position 1 leaves a leading colon out, and the second test leaves out a colon
    // at the very end. "ex:name" qualifies, ":name" and "ex:" do not.
    bool colon = term.find(':', 1) != std::string_view::npos && term.find(':', 1) + 1 < term.size();
    if (colon || term.find('/') != std::string_view::npos) {
      // A term that looks like an IRI must expand to the IRI it maps to.
      defined_[std::string(term)] = true;
      // Marked as done just above, or Expand would find the term in progress and report a cycle.
      auto self = Expand(term, true, false);
      if (!self) return std::unexpected(self.error());
      if (!*self || **self != def.iri)
        return Error("invalid IRI mapping",
                     "\"" + std::string(term) + "\" looks like an IRI and must map to the IRI it expands to", id);
    }
    // Only plain string definitions become prefixes by themselves; an object has to say "@prefix":
    // true. With "ex" mapped to "ex:ns/" the flag is set, with "ex:ns/name" it is not.
    if (term.find(':') == std::string_view::npos && term.find('/') == std::string_view::npos && simple &&
        (EndsWithGenDelim(def.iri) || def.iri.starts_with("_:")))
      def.prefix = true;
    return {};
  }

  // A term without an IRI of its own: a compact IRI, an IRI-like term, or a word of "@vocab".
  Step DerivedMapping(std::string_view term, JsonValue value, TermDefinition& def) {
    std::string key(term);
    // The prefix is defined first when this context holds it, as its IRI is needed at once.
    if (size_t colon = term.find(':', 1); colon != std::string_view::npos) {
      std::string_view prefix = term.substr(0, colon);
      if (local_.Find(prefix).valid()) {
        if (auto r = Define(prefix); !r) return r;
      }
      const TermDefinition* p = result_.Find(prefix);
      // Unlike ExpandIriInto, this asks for no prefix flag: a non-null definition of the prefix is
      // enough. If "dc" maps to "ex:terms/", the term "dc:title" maps to "ex:terms/title". Without
      // such a definition the term is taken as its own IRI.
      def.iri = (p && !p->null && prefix != "_") ? p->iri + std::string(term.substr(colon + 1)) : key;
    } else if (term.find('/') != std::string_view::npos) {
      // Expanded over the active context only: the term itself is being defined.
      auto r = ExpandIri(result_, term, true, false);
      if (!r || !rdf::IsAbsoluteIri(*r))
        return Error("invalid IRI mapping", "\"" + key + "\" does not expand to an IRI", value);
      def.iri = *r;
    } else if (term == "@type") {
      def.iri = "@type";
    } else if (result_.has_vocab()) {
      def.iri = result_.vocab() + key;
    } else {
      return Error("invalid IRI mapping", "\"" + key + "\" has no IRI and there is no \"@vocab\"", value);
    }
    return {};
  }

  // Zero stands for an unknown keyword, which ContainerMapping turns into an error.
  static uint8_t ContainerBit(std::string_view s) {
    static constexpr std::pair<std::string_view, Container> kBits[] = {
        {"@list", kContainerList}, {"@set", kContainerSet},   {"@language", kContainerLanguage},
        {"@index", kContainerIndex}, {"@id", kContainerId}, {"@type", kContainerType}, {"@graph", kContainerGraph}};
    for (const auto& [name, bit] : kBits)
      if (s == name) return bit;
    return 0;
  }

  // The combinations JSON-LD allows: one keyword; @set with one other (not @list); @graph
  // with @id or @index, with or without @set.
  static bool ValidContainer(uint8_t c) {
    // With "@set" removed, "@graph", "@id" and "@set" leave two bits and pass as a listed pair,
    // while "@list" and "@set" leave the single bit of "@list" and are refused. No bits at all is
    // valid.
    uint8_t rest = c & ~kContainerSet;
    if (std::popcount(rest) <= 1) return !((c & kContainerSet) && rest == kContainerList);
    return rest == (kContainerGraph | kContainerId) || rest == (kContainerGraph | kContainerIndex);
  }

  Step ContainerMapping(const std::string& key, JsonValue value, TermDefinition& def) {
    JsonValue c = value.Find("@container");
    if (!c.valid() || c.IsNull()) return {};
    bool ok = true;
    // Collects the bits of all entries and remembers whether any was unknown, so that the check is
    // made once after the loop. A repeated keyword sets the same bit again and does no harm.
    auto add = [&](JsonValue v) {
      uint8_t bit = v.IsString() ? ContainerBit(v.String()) : 0;
      ok = ok && bit != 0;
      def.container |= bit;
    };
    // In the 1.0 mode an array falls to the other branch, where it is not a string and so counts
    // as unknown.
    if (c.IsArray() && !v10()) {
      for (size_t i = 0; i < c.size(); ++i) add(c[i]);
    } else {
      add(c);
    }
    if (v10() && (def.container & (kContainerGraph | kContainerId | kContainerType))) ok = false;
    if (!ok || !ValidContainer(def.container))
      return Error("invalid container mapping", "unknown \"@container\" of \"" + key + "\"", c);
    // The keys of a type map give the types, and its values are read as references, hence the
    // default of "@id" and the refusal of other types.
    if (def.container & kContainerType) {
      if (def.type.empty()) def.type = "@id";
      if (def.type != "@id" && def.type != "@vocab")
        return Error("invalid type mapping", "a type map's \"@type\" must be \"@id\" or \"@vocab\"", value);
    }
    return {};
  }

  Step IndexAndContext(const std::string& key, JsonValue value, TermDefinition& def) {
    if (JsonValue index = value.Find("@index"); index.valid()) {
      // An absent index container is an error even when the string itself is fine, so
      // def.container must be complete by now.
      if (v10() || !(def.container & kContainerIndex) || !index.IsString())
        return Error("invalid term definition", "\"@index\" of \"" + key + "\" needs an index container and a string",
                     index);
      auto e = Expand(index.String(), true, false);
      if (!e) return std::unexpected(e.error());
      if (!*e || IsKeyword(**e) || !rdf::IsAbsoluteIri(**e))
        return Error("invalid term definition", "\"@index\" of \"" + key + "\" must name a property", index);
      // The text is kept as written, although its expansion was checked; whoever uses it has to
      // expand it again.
      def.index = std::string(index.String());
    }
    if (JsonValue sc = value.Find("@context"); sc.valid()) {
      if (v10()) return Error("invalid term definition", "scoped contexts are not JSON-LD 1.0", sc);
      // The layer is lent through a shared_ptr that owns nothing, as it is still being built. The
      // result of the check is discarded at once, and nothing may keep that pointer beyond this
      // block.
      if (flags_.validate_scoped) {
        // Checked now, against the context being built, so that an error shows even where
        // the term is never used.
        std::shared_ptr<const ActiveContext> self(std::shared_ptr<const ActiveContext>(), &result_);
        // Turning validate_scoped off keeps the check from descending into the scoped contexts of
        // this scoped context, which could lead back to itself.
        ContextFlags check{.override_protected = true, .propagate = true, .validate_scoped = false};
        // A remote context that is not loaded is reported where the term is used.
        if (auto r = processor_.Process(self, sc, check); !r && r.error().code != "loading remote context failed")
          return Error("invalid scoped context", r.error().code + ": " + r.error().detail, r.error().where);
      }
      // Kept as unprocessed JSON together with the IRI of the remote context it came from, so that
      // relative references in it can be resolved later from the right place.
      def.context = sc;
      if (!processor_.chain_.empty()) def.context_base = processor_.chain_.back();
    }
    return {};
  }

  Step LanguageAndDirection(const std::string& key, JsonValue value, TermDefinition& def) {
    // A type mapping makes language and direction irrelevant, and they are then not even checked.
    if (value.Find("@type").valid()) return {};
    if (JsonValue l = value.Find("@language"); l.valid()) {
      if (!l.IsNull() && !l.IsString())
        return Error("invalid language mapping", "\"@language\" of \"" + key + "\" must be a string or null", l);
      // The flag separates an explicit null, which means no language and overrides the default,
      // from a definition that does not mention one. has_direction below works the same way.
      def.has_language = true;
      if (l.IsString()) def.language = AsciiLower(l.String());
    }
    if (JsonValue d = value.Find("@direction"); d.valid()) {
      if (!d.IsNull() && !(d.IsString() && (d.String() == "ltr" || d.String() == "rtl")))
        return Error("invalid base direction", "\"@direction\" of \"" + key + "\" must be \"ltr\", \"rtl\" or null", d);
      def.has_direction = true;
      if (d.IsString()) def.direction = std::string(d.String());
    }
    return {};
  }

  Step NestAndPrefix(std::string_view term, JsonValue value, TermDefinition& def) {
    if (JsonValue n = value.Find("@nest"); n.valid()) {
      if (v10()) return Error("invalid term definition", "\"@nest\" is not JSON-LD 1.0", n);
      // "@nest" itself is the one keyword allowed; an ordinary word is stored without a check that
      // it is a term.
      if (!n.IsString() || (IsKeyword(n.String()) && n.String() != "@nest"))
        return Error("invalid @nest value", "\"@nest\" must be \"@nest\" or a term", n);
      def.nest = std::string(n.String());
    }
    if (JsonValue p = value.Find("@prefix"); p.valid()) {
      // A name with a colon or a slash is refused because ExpandIriInto looks up just the part
      // before the first colon, and such a name would be a compact IRI or a path.
      if (v10() || term.find(':') != std::string_view::npos || term.find('/') != std::string_view::npos)
        return Error("invalid term definition", "\"@prefix\" is not allowed on \"" + std::string(term) + "\"", p);
      if (!p.IsBool()) return Error("invalid @prefix value", "\"@prefix\" must be true or false", p);
      def.prefix = p.Bool();
      // Possible only now that the IRI mapping has run, since an alias is recognised by the
      // keyword it maps to.
      if (def.prefix && IsKeyword(def.iri))
        return Error("invalid term definition", "a keyword alias cannot be a prefix", p);
    }
    return {};
  }

  const ContextProcessor& processor_;
  ActiveContext& result_;
  const LocalContext& local_;
  ContextFlags flags_;
  bool protected_default_;
  // Holds three states by term: absent is untouched, false is in progress, true is finished or
  // ignored. It belongs to this builder alone, so another builder over the same layer defines the
  // terms afresh.
  std::unordered_map<std::string, bool> defined_;
};

// Context Processing: each context of `local`, in order, over the result of the one before.
ContextProcessor::Result ContextProcessor::Process(const std::shared_ptr<const ActiveContext>& active, JsonValue local,
                                                   ContextFlags flags, size_t depth) const {
  // Reference adds one for each remote context it enters. This bounds long chains of different
  // contexts, which the search for a repeated IRI in chain_ does not end.
  if (depth > kMaxContextDepth)
    return Error("context overflow", "contexts are nested too deeply (a context that includes itself?)", local);
  // Read from a single object only; the contexts in an array have theirs checked in Layer without
  // changing the flag.
  if (JsonValue p = local.IsObject() ? local.Find("@propagate") : JsonValue(); p.valid()) {
    if (json_ld_10_) return Error("invalid context entry", "\"@propagate\" is not JSON-LD 1.0", p);
    if (!p.IsBool()) return Error("invalid @propagate value", "\"@propagate\" must be true or false", p);
    flags.propagate = p.Bool();
  }
  std::shared_ptr<const ActiveContext> result = active;
  // A context that does not propagate remembers the one to go back to. When a previous context is
  // already recorded it is kept, so the way back leads to where the first such context began.
  if (!flags.propagate && !active->previous_) {
    auto layer = NewLayer(active);
    layer->previous_ = active;
    result = std::move(layer);
  }
  size_t n = local.IsArray() ? local.size() : 1;
  for (size_t i = 0; i < n; ++i) {
    // A value that is not an array is handled as a list of one. An array inside the array matches
    // none of the accepted kinds and ends in the error below.
    JsonValue ctx = local.IsArray() ? local[i] : local;
    if (ctx.IsNull()) {
      // Resetting would drop the protected terms, so it is refused unless the caller may override
      // them.
      if (!flags.override_protected && result->has_protected_)
        return Error("invalid context nullification", "a context with protected terms cannot be set to null", ctx);
      // Initial returns a const object, and it is copied here so that previous_ can still be set.
      // The original base survives the reset, while terms, vocabulary and language go.
      auto initial = std::make_shared<ActiveContext>(*ActiveContext::Initial(result->original_base_));
      if (!flags.propagate) initial->previous_ = result;
      result = std::move(initial);
      continue;
    }
    Result next = ctx.IsString() ? Reference(result, ctx, flags, depth)
                  : ctx.IsObject()
                      ? Layer(result, ctx, flags, depth)
                      : Error("invalid local context", "a context must be an object, a string or null", ctx);
    if (!next) return next;
    result = std::move(*next);
  }
  return result;
}

// A built-in context, else one of the loader's; once per document.
std::expected<JsonValue, JsonLdError> ContextProcessor::Load(const std::string& iri, JsonValue where) const {
  // Built-in contexts come first, so they need no loader and take no place under the limit on
  // remote ones.
  const JsonDocument* doc = BuiltinContext(iri);
  if (doc == nullptr) {
    auto it = loaded_.find(iri);
    if (it == loaded_.end()) {
      if (loaded_.size() >= kMaxRemoteContexts)
        return Error("context overflow",
                     "the document loads more than " + std::to_string(kMaxRemoteContexts) + " remote contexts", where);
      if (loader_ == nullptr)
        return Error("loading remote context failed",
                     "the context \"" + iri +
                         "\" is not loaded: remote contexts are not fetched, only schema.org and the credentials, "
                         "security and DID contexts are built in",
                     where);
      auto r = loader_->Load(iri);
      if (!r)
        return Error("loading remote context failed", "the context \"" + iri + "\" is not loaded: " + r.error(),
                     where);
      // Only a successful load is kept: a repeated IRI is then served from here, while one that
      // failed is asked for again.
      it = loaded_.emplace(iri, std::move(*r)).first;
    }
    doc = it->second.get();
  }
  // Just the "@context" member is used and other content of the document is ignored. A root that
  // is not an object is treated as having none.
  JsonValue inner = doc->root().IsObject() ? doc->root().Find("@context") : JsonValue();
  if (!inner.valid()) return Error("invalid remote context", "\"" + iri + "\" holds no \"@context\"", where);
  return inner;
}

// A context given by its IRI, resolved against the remote context it is in, else the base.
ContextProcessor::Result ContextProcessor::Reference(const std::shared_ptr<const ActiveContext>& result, JsonValue ctx,
                                                     ContextFlags flags, size_t depth) const {
  // Against the remote context it is in, else the document's URL (not its "@base").
  const std::string& base = !chain_.empty() ? chain_.back() : flags.base_url ? *flags.base_url : result->original_base_;
  std::string iri = rdf::ResolveIri(base, ctx.String());
  // chain_ lists the remote contexts now being processed, outermost first, so finding the IRI in
  // it means a loop. The same context may still be named twice one after the other, since it is
  // removed when it is finished.
  if (std::find(chain_.begin(), chain_.end(), iri) != chain_.end()) {
    // A scoped context checked where it is defined may name the context it is in.
    if (!flags.validate_scoped) return result;
    return Error("recursive context inclusion", "the context \"" + iri + "\" includes itself", ctx);
  }
  auto inner = Load(iri, ctx);
  if (!inner) return std::unexpected(inner.error());
  flags.propagate = true;  // a remote context's own "@propagate" decides
  // On the chain while its content is processed, so that relative references inside resolve
  // against it. The pop must follow on both outcomes, or later references would resolve against
  // the wrong context.
  chain_.push_back(iri);
  auto r = Process(result, *inner, flags, depth + 1);
  chain_.pop_back();
  // An error inside a remote context is reported at the reference.
  if (!r) r.error().where = ctx;
  return r;
}

// A new layer over `result`, with its base, vocabulary mapping and default language.
std::shared_ptr<ActiveContext> ContextProcessor::NewLayer(const std::shared_ptr<const ActiveContext>& result) {
  // Copies the plain settings and reaches the terms through the parent link, which makes a small
  // context cheap over a large one. The layer stays writable until it is returned as const.
  auto layer = std::make_shared<ActiveContext>();
  layer->base_ = result->base_;
  layer->has_base_ = result->has_base_;
  layer->original_base_ = result->original_base_;
  layer->vocab_ = result->vocab_;
  layer->has_vocab_ = result->has_vocab_;
  layer->language_ = result->language_;
  layer->direction_ = result->direction_;
  // Carried along so that layers added on top of a non-propagating context still know the way
  // back.
  layer->previous_ = result->previous_;
  layer->has_protected_ = result->has_protected_;
  // Find walks one link per layer, so the chain is cut at a fixed length. The flattened layer gets
  // no parent and lets the old ones go once nobody else holds them.
  if (result->depth_ + 1 >= kMaxLayers) {
    // Flatten: copy every visible definition into this layer (nearest first wins).
    for (const ActiveContext* c = result.get(); c != nullptr; c = c->parent_.get())
      for (const auto& [k, v] : c->terms_) layer->terms_.emplace(k, v);
  } else {
    layer->parent_ = result;
    layer->depth_ = result->depth_ + 1;
  }
  return layer;
}

// A context object: "@version" and "@import" first, then "@base", "@vocab", "@language",
// "@direction" and the term definitions, in that order.
ContextProcessor::Result ContextProcessor::Layer(const std::shared_ptr<const ActiveContext>& result, JsonValue ctx,
                                                 ContextFlags flags, size_t depth) const {
  std::shared_ptr<ActiveContext> layer = NewLayer(result);
  if (JsonValue v = ctx.Find("@version"); v.valid()) {
    // Must be the number; the string "1.1" is refused.
    if (!(v.IsNumber() && v.Number() == 1.1)) return Error("invalid @version value", "\"@version\" must be 1.1", v);
    if (json_ld_10_) return Error("processing mode conflict", "\"@version\": 1.1 in the json-ld-1.0 mode", v);
  }
  if (JsonValue p = ctx.Find("@propagate"); p.valid()) {
    if (json_ld_10_) return Error("invalid context entry", "\"@propagate\" is not JSON-LD 1.0", p);
    if (!p.IsBool()) return Error("invalid @propagate value", "\"@propagate\" must be true or false", p);
  }
  JsonValue imported;
  if (JsonValue v = ctx.Find("@import"); v.valid()) {
    if (json_ld_10_) return Error("invalid context entry", "\"@import\" is not JSON-LD 1.0", v);
    if (!v.IsString()) return Error("invalid @import value", "\"@import\" must be a string", v);
    // Resolved against the remote context in progress, else against the base in force before this
    // context's own "@base" is applied. With neither, the text is used as it stands.
    std::string iri = !chain_.empty()       ? rdf::ResolveIri(chain_.back(), v.String())
                      : layer->has_base_ ? rdf::ResolveIri(layer->base_, v.String())
                                         : std::string(v.String());
    auto loaded = Load(iri, v);
    if (!loaded) return std::unexpected(loaded.error());
    if (!loaded->IsObject()) return Error("invalid remote context", "\"" + iri + "\" is not a context object", v);
    // Limits importing to one level, so an import cannot form a loop and needs no place on chain_.
    if (loaded->Find("@import").valid())
      return Error("invalid context entry", "an imported context cannot import another", v);
    imported = *loaded;
  }
  // From here on entries are read through `local`, so that "@vocab", "@protected" and the rest may
  // come from the import unless the context has its own.
  LocalContext local{ctx, imported};
  // Reference passes a depth above zero, so a "@base" inside a remote context is skipped and
  // cannot move the base of the document that uses it.
  if (JsonValue v = local.Find("@base"); v.valid() && depth == 0) {
    if (auto r = SetBase(*layer, v); !r) return std::unexpected(r.error());
  }
  // Must come before DefineAll: terms without an IRI of their own are joined to the vocabulary set
  // here.
  if (auto r = ContextEntries(*layer, local); !r) return std::unexpected(r.error());
  bool protected_default = false;
  if (JsonValue p = local.Find("@protected"); p.valid()) {
    if (json_ld_10_) return Error("invalid context entry", "\"@protected\" is not JSON-LD 1.0", p);
    if (!p.IsBool()) return Error("invalid @protected value", "\"@protected\" must be true or false", p);
    protected_default = p.Bool();
  }
  ContextBuilder builder(*this, *layer, local, flags, protected_default);
  if (auto r = builder.DefineAll(); !r) return std::unexpected(r.error());
  return layer;
}

// A relative value is resolved against the base in force and needs one to exist; after a null base
// only a value with a scheme is accepted.
std::expected<void, JsonLdError> ContextProcessor::SetBase(ActiveContext& layer, JsonValue v) {
  if (v.IsNull()) {
    layer.has_base_ = false;
    layer.base_.clear();
  } else if (v.IsString() && rdf::HasScheme(v.String())) {
    layer.base_ = std::string(v.String());
    layer.has_base_ = true;
  } else if (v.IsString() && layer.has_base_) {
    layer.base_ = rdf::ResolveIri(layer.base_, v.String());
  } else {
    return Error("invalid base IRI", "\"@base\" must be an IRI or null", v);
  }
  return {};
}

// "@vocab", "@language" and "@direction".
std::expected<void, JsonLdError> ContextProcessor::ContextEntries(ActiveContext& layer,
                                                                  const LocalContext& local) const {
  if (JsonValue v = local.Find("@vocab"); v.valid()) {
    if (v.IsNull()) {
      layer.has_vocab_ = false;
      layer.vocab_.clear();
    } else if (!v.IsString()) {
      return Error("invalid vocab mapping", "\"@vocab\" must be a string or null", v);
    } else {
      // Terms the value names are defined for the expansion only; the context's own
      // definitions are made again once "@vocab" is set.
      ContextBuilder builder(*this, layer, local, ContextFlags{}, false);
      auto r = builder.Expand(v.String(), true, true);
      if (!r) return std::unexpected(r.error());
      // A keyword, an ignored value or non-empty text that did not expand to something with a
      // colon cannot serve as a vocabulary.
      if (!*r || IsKeyword(**r) || ((*r)->find(':') == std::string::npos && !v.String().empty()))
        return Error("invalid vocab mapping", "\"@vocab\" must be an IRI or a blank node identifier", v);
      layer.vocab_ = **r;
      layer.has_vocab_ = true;
    }
  }
  // Null clears the inherited default. Tags are lower-cased here as in the term definitions, so
  // that the two compare equal whatever case was written.
  if (JsonValue v = local.Find("@language"); v.valid()) {
    if (v.IsNull()) layer.language_.clear();
    else if (v.IsString()) layer.language_ = AsciiLower(v.String());
    else return Error("invalid default language", "\"@language\" must be a string or null", v);
  }
  if (JsonValue v = local.Find("@direction"); v.valid()) {
    // The entry is refused outright in the 1.0 mode, even when its value is null.
    if (json_ld_10_) return Error("invalid context entry", "\"@direction\" is not JSON-LD 1.0", v);
    if (v.IsNull()) layer.direction_.clear();
    else if (v.IsString() && (v.String() == "ltr" || v.String() == "rtl")) layer.direction_ = std::string(v.String());
    else return Error("invalid base direction", "\"@direction\" must be \"ltr\", \"rtl\" or null", v);
  }
  return {};
}

}  // namespace kelvane::jsonld
