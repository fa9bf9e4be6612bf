#include "jsonld/context.h"
#include "core/strings.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "jsonld/builtin_contexts.h"
#include "rdf/iri.h"

namespace kelvane::jsonld {
namespace {

constexpr std::array<std::string_view, 28> kKeywords = {
    "@base",     "@container", "@context",  "@direction", "@graph", "@id",       "@import",
    "@included", "@index",     "@json",     "@language",  "@list",  "@nest",     "@none",
    "@prefix",   "@propagate", "@protected", "@reverse",  "@set",   "@type",     "@value",
    "@version",  "@vocab",     "@default",  "@embed",     "@explicit", "@omitDefault", "@requireAll"};

bool EndsWithGenDelim(std::string_view iri) {
  return !iri.empty() && std::string_view(":/?#[]@").find(iri.back()) != std::string_view::npos;
}

std::unexpected<JsonLdError> Error(std::string code, std::string detail, JsonValue where) {
  return std::unexpected(JsonLdError{std::move(code), std::move(detail), where});
}


}  // namespace

bool IsKeyword(std::string_view s) {
  if (s.size() < 3 || s[0] != '@') return false;
  return std::find(kKeywords.begin(), kKeywords.end(), s) != kKeywords.end();
}

bool HasKeywordForm(std::string_view s) {
  if (s.size() < 2 || s[0] != '@') return false;
  return std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isalpha(c); });
}

std::shared_ptr<const ActiveContext> ActiveContext::Initial(std::string base) {
  auto ctx = std::make_shared<ActiveContext>();
  ctx->has_base_ = rdf::HasScheme(base);
  ctx->base_ = base;
  ctx->original_base_ = std::move(base);
  return ctx;
}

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

bool ExpandIriInto(const ActiveContext& ctx, std::string_view value, bool vocab, bool document_relative,
                   std::string& out) {
  if (IsKeyword(value)) {
    out.assign(value);
    return true;
  }
  if (HasKeywordForm(value)) return false;
  if (vocab) {
    if (const TermDefinition* def = ctx.Find(value)) {
      if (def->null) return false;
      out.assign(def->iri);
      return true;
    }
  }
  if (size_t colon = value.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string_view prefix = value.substr(0, colon), suffix = value.substr(colon + 1);
    if (prefix == "_" || suffix.starts_with("//")) {
      out.assign(value);
      return true;
    }
    if (const TermDefinition* def = ctx.Find(prefix); def && !def->null && def->prefix) {
      out.assign(def->iri).append(suffix);
      return true;
    }
    if (rdf::IsAbsoluteIri(value)) {
      out.assign(value);
      return true;
    }
  }
  if (vocab && ctx.has_vocab()) {
    out.assign(ctx.vocab()).append(value);
  } else if (document_relative && ctx.has_base()) {
    out = rdf::ResolveIri(ctx.base(), value);
  } else {
    out.assign(value);
  }
  return true;
}

// Builds one layer: the definitions of one local context object over the active context.
class ContextBuilder {
 public:
  ContextBuilder(ActiveContext& result, JsonValue local) : result_(result), local_(local) {}

  std::expected<void, JsonLdError> DefineAll() {
    for (size_t i = 0; i < local_.size(); ++i) {
      std::string_view key = local_.Key(i).String();
      if (key == "@base" || key == "@vocab" || key == "@language" || key == "@version" || key == "@import" ||
          key == "@direction" || key == "@propagate" || key == "@protected")
        continue;
      if (auto r = Define(key); !r) return r;
    }
    return {};
  }

  // IRI expansion while the layer is being built: terms of the local context used before
  // their own definition is reached are defined first.
  std::expected<std::optional<std::string>, JsonLdError> Expand(std::string_view value, bool vocab,
                                                                 bool document_relative) {
    if (!IsKeyword(value) && !HasKeywordForm(value)) {
      if (local_.Find(value).valid()) {
        if (auto r = Define(value); !r) return std::unexpected(r.error());
      }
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
  using Step = std::expected<void, JsonLdError>;

  // Create Term Definition: the checks on the term itself, then the steps of its definition.
  Step Define(std::string_view term) {
    std::string key(term);
    if (auto it = defined_.find(key); it != defined_.end()) {
      if (it->second) return {};
      return Error("cyclic IRI mapping", "the definition of \"" + key + "\" depends on itself", local_.Find(term));
    }
    JsonValue value = local_.Find(term);
    if (term.empty()) return Error("invalid term definition", "a term must not be empty", value);
    defined_[key] = false;
    if (IsKeyword(term)) {
      if (term == "@type" && value.IsObject()) {
        defined_[key] = true;
        return {};  // "@type": {"@container": "@set"} changes nothing when converting to RDF
      }
      return Error("keyword redefinition", "the keyword \"" + key + "\" cannot be redefined", value);
    }
    if (HasKeywordForm(term)) {
      defined_[key] = true;
      return {};  // reserved for future keywords: ignored
    }
    TermDefinition def;
    if (value.IsNull()) {
      def.null = true;
      result_.terms_[key] = std::move(def);
      defined_[key] = true;
      return {};
    }
    bool simple = value.IsString();
    if (!simple && !value.IsObject())
      return Error("invalid term definition", "the definition of \"" + key + "\" must be a string, an object or null",
                   value);
    if (!simple) {
      if (auto r = TypeMapping(key, value, def); !r) return r;
    }
    if (auto r = IriMapping(term, value, simple, def); !r) return r;
    if (!simple) {
      if (auto r = ContainerMapping(key, value, def); !r) return r;
      if (auto r = LanguagePrefixAndContext(key, value, def); !r) return r;
    }
    result_.terms_[key] = std::move(def);
    defined_[key] = true;
    return {};
  }

  // "@type": a keyword the definition may name, or an absolute IRI.
  Step TypeMapping(const std::string& key, JsonValue value, TermDefinition& def) {
    JsonValue type = value.Find("@type");
    if (!type.valid()) return {};
    if (!type.IsString()) return Error("invalid type mapping", "\"@type\" of \"" + key + "\" must be a string", type);
    auto t = Expand(type.String(), true, false);
    if (!t) return std::unexpected(t.error());
    if (!*t || (**t != "@id" && **t != "@vocab" && **t != "@json" && **t != "@none" && !rdf::IsAbsoluteIri(**t)))
      return Error("invalid type mapping", "\"" + std::string(type.String()) + "\" is not an IRI", type);
    def.type = **t;
    return {};
  }

  // The IRI a term maps to: from "@reverse", from "@id", or derived from the term itself.
  Step IriMapping(std::string_view term, JsonValue value, bool simple, TermDefinition& def) {
    JsonValue id = simple ? value : value.Find("@id");
    JsonValue reverse = simple ? JsonValue() : value.Find("@reverse");
    if (reverse.valid()) return ReverseMapping(value, id, reverse, def);
    if (id.valid() && !(id.IsString() && id.String() == term)) return IdMapping(term, id, simple, def);
    return DerivedMapping(term, value, def);
  }

  Step ReverseMapping(JsonValue value, JsonValue id, JsonValue reverse, TermDefinition& def) {
    if (id.valid()) return Error("invalid reverse property", "\"@reverse\" and \"@id\" cannot be used together", value);
    if (!reverse.IsString()) return Error("invalid IRI mapping", "\"@reverse\" must be a string", reverse);
    auto r = Expand(reverse.String(), true, false);
    if (!r) return std::unexpected(r.error());
    if (!*r || (*r)->find(':') == std::string::npos)
      return Error("invalid IRI mapping", "\"" + std::string(reverse.String()) + "\" is not an IRI", reverse);
    def.iri = **r;
    def.reverse = true;
    return {};
  }

  Step IdMapping(std::string_view term, JsonValue id, bool simple, TermDefinition& def) {
    if (id.IsNull()) {
      def.null = true;
      return {};
    }
    if (!id.IsString())
      return Error("invalid IRI mapping", "\"@id\" of \"" + std::string(term) + "\" must be a string", id);
    auto r = Expand(id.String(), true, false);
    if (!r) return std::unexpected(r.error());
    if (!*r) {
      def.null = true;
      return {};
    }
    if (!IsKeyword(**r) && (*r)->find(':') == std::string::npos)
      return Error("invalid IRI mapping", "\"" + std::string(id.String()) + "\" is not an IRI", id);
    if (**r == "@context") return Error("invalid keyword alias", "\"@context\" cannot be aliased", id);
    def.iri = **r;
    if (term.find(':') == std::string_view::npos && term.find('/') == std::string_view::npos && simple &&
        EndsWithGenDelim(def.iri))
      def.prefix = true;
    return {};
  }

  // A term without an IRI of its own: a compact IRI, an IRI-like term, or a word of "@vocab".
  Step DerivedMapping(std::string_view term, JsonValue value, TermDefinition& def) {
    std::string key(term);
    if (size_t colon = term.find(':'); colon != std::string_view::npos && colon > 0) {
      std::string_view prefix = term.substr(0, colon);
      if (local_.Find(prefix).valid()) {
        if (auto r = Define(prefix); !r) return r;
      }
      const TermDefinition* p = result_.Find(prefix);
      def.iri = (p && !p->null && prefix != "_") ? p->iri + std::string(term.substr(colon + 1)) : key;
    } else if (term.find('/') != std::string_view::npos) {
      auto r = Expand(term, true, false);
      if (!r) return std::unexpected(r.error());
      if (!*r || !rdf::IsAbsoluteIri(**r))
        return Error("invalid IRI mapping", "\"" + key + "\" does not expand to an IRI", value);
      def.iri = **r;
    } else if (result_.has_vocab()) {
      def.iri = result_.vocab() + key;
    } else {
      return Error("invalid IRI mapping", "\"" + key + "\" has no IRI and there is no \"@vocab\"", value);
    }
    return {};
  }

  static bool AddContainer(JsonValue v, uint8_t& container) {
    if (!v.IsString()) return false;
    std::string_view s = v.String();
    if (s == "@list") container |= kContainerList;
    else if (s == "@set") container |= kContainerSet;
    else if (s == "@language") container |= kContainerLanguage;
    else if (s == "@index") container |= kContainerIndex;
    else if (s == "@id") container |= kContainerId;
    else if (s == "@type") container |= kContainerType;
    else if (s == "@graph") container |= kContainerGraph;
    else return false;
    return true;
  }

  Step ContainerMapping(const std::string& key, JsonValue value, TermDefinition& def) {
    JsonValue c = value.Find("@container");
    if (!c.valid() || c.IsNull()) return {};
    bool ok = true;
    if (c.IsArray()) {
      for (size_t i = 0; i < c.size(); ++i) ok = ok && AddContainer(c[i], def.container);
    } else {
      ok = AddContainer(c, def.container);
    }
    if (!ok) return Error("invalid container mapping", "unknown \"@container\" of \"" + key + "\"", c);
    if (def.reverse && (def.container & ~(kContainerSet | kContainerIndex)))
      return Error("invalid reverse property", "a reverse property may only be a set or an index", c);
    return {};
  }

  Step LanguagePrefixAndContext(const std::string& key, JsonValue value, TermDefinition& def) {
    if (JsonValue l = value.Find("@language"); l.valid()) {
      if (!l.IsNull() && !l.IsString())
        return Error("invalid language mapping", "\"@language\" of \"" + key + "\" must be a string or null", l);
      def.has_language = true;
      if (l.IsString()) def.language = AsciiLower(l.String());
    }
    if (JsonValue p = value.Find("@prefix"); p.valid()) {
      if (!p.IsBool()) return Error("invalid @prefix value", "\"@prefix\" must be true or false", p);
      def.prefix = p.Bool();
    }
    if (JsonValue sc = value.Find("@context"); sc.valid()) def.context = sc;
    return {};
  }

  ActiveContext& result_;
  JsonValue local_;
  std::unordered_map<std::string, bool> defined_;
};

// Context Processing: each context of `local`, in order, over the result of the one before.
std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> ContextProcessor::Process(
    const std::shared_ptr<const ActiveContext>& active, JsonValue local, size_t depth) const {
  if (depth > kMaxContextDepth)
    return Error("context overflow", "contexts are nested too deeply (a context that includes itself?)", local);
  std::shared_ptr<const ActiveContext> result = active;
  size_t n = local.IsArray() ? local.size() : 1;
  for (size_t i = 0; i < n; ++i) {
    JsonValue ctx = local.IsArray() ? local[i] : local;
    if (ctx.IsNull()) {
      result = ActiveContext::Initial(result->original_base_);
      continue;
    }
    std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> next =
        ctx.IsString()   ? Reference(result, ctx, depth)
        : ctx.IsObject() ? Layer(result, ctx, depth)
                         : Error("invalid local context", "a context must be an object, a string or null", ctx);
    if (!next) return next;
    result = std::move(*next);
  }
  return result;
}

// A context given by its IRI: only built-in contexts resolve.
std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> ContextProcessor::Reference(
    const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, size_t depth) const {
  std::string iri = result->has_base_ ? rdf::ResolveIri(result->base_, ctx.String()) : std::string(ctx.String());
  const JsonDocument* doc = BuiltinContext(iri);
  if (doc == nullptr)
    return Error("loading remote context failed",
                 "the context \"" + iri + "\" is not loaded: remote contexts are not fetched, only schema.org is built in",
                 ctx);
  JsonValue inner = doc->root().Find("@context");
  auto r = Process(result, inner, depth + 1);
  // An error inside a built-in context is ours; report it at the reference.
  if (!r) r.error().where = ctx;
  return r;
}

// A new layer over `result`, with its base, vocabulary mapping and default language.
std::shared_ptr<ActiveContext> ContextProcessor::NewLayer(const std::shared_ptr<const ActiveContext>& result) {
  auto layer = std::make_shared<ActiveContext>();
  layer->base_ = result->base_;
  layer->has_base_ = result->has_base_;
  layer->original_base_ = result->original_base_;
  layer->vocab_ = result->vocab_;
  layer->has_vocab_ = result->has_vocab_;
  layer->language_ = result->language_;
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

// A context object: "@version" and "@import" checked, then "@base", "@vocab", "@language"
// and the term definitions, in that order.
std::expected<std::shared_ptr<const ActiveContext>, JsonLdError> ContextProcessor::Layer(
    const std::shared_ptr<const ActiveContext>& result, JsonValue ctx, size_t depth) const {
  std::shared_ptr<ActiveContext> layer = NewLayer(result);
  if (JsonValue v = ctx.Find("@version"); v.valid() && !(v.IsNumber() && v.Number() == 1.1))
    return Error("invalid @version value", "\"@version\" must be 1.1", v);
  if (JsonValue v = ctx.Find("@import"); v.valid())
    return Error("invalid @import value", "\"@import\" is not supported: remote contexts are not fetched", v);
  if (JsonValue v = ctx.Find("@base"); v.valid() && depth == 0) {
    if (auto r = SetBase(*layer, v); !r) return std::unexpected(r.error());
  }
  if (JsonValue v = ctx.Find("@vocab"); v.valid()) {
    if (auto r = SetVocab(*layer, ctx, v); !r) return std::unexpected(r.error());
  }
  if (JsonValue v = ctx.Find("@language"); v.valid()) {
    if (v.IsNull()) layer->language_.clear();
    else if (v.IsString()) layer->language_ = AsciiLower(v.String());
    else return Error("invalid default language", "\"@language\" must be a string or null", v);
  }
  ContextBuilder builder(*layer, ctx);
  if (auto r = builder.DefineAll(); !r) return std::unexpected(r.error());
  return layer;
}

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

std::expected<void, JsonLdError> ContextProcessor::SetVocab(ActiveContext& layer, JsonValue ctx, JsonValue v) {
  if (v.IsNull()) {
    layer.has_vocab_ = false;
    layer.vocab_.clear();
    return {};
  }
  if (!v.IsString()) return Error("invalid vocab mapping", "\"@vocab\" must be a string or null", v);
  // Terms the value names are defined for the expansion only; the context's own definitions
  // are made again once "@vocab" is set.
  ContextBuilder builder(layer, ctx);
  auto r = builder.Expand(v.String(), true, true);
  if (!r) return std::unexpected(r.error());
  if (!*r || IsKeyword(**r) || ((*r)->find(':') == std::string::npos && !v.String().empty()))
    return Error("invalid vocab mapping", "\"@vocab\" must be an IRI or a blank node identifier", v);
  layer.vocab_ = **r;
  layer.has_vocab_ = true;
  return {};
}

}  // namespace kelvane::jsonld
