// The converter's output: statements to the sink, terms for IRIs and blank node
// identifiers, active contexts applied, and diagnostics.
#include "jsonld/converter.h"

#include <array>
#include <cctype>

#include "rdf/iri.h"

namespace kelvane::jsonld::convert {

namespace {

// Gives the other converter methods their way out: Resource turns an IRI or a blank node label
// into a term, Emit passes a statement to the sink at once, and Report collects diagnostics in
// diagnostics_. Apply derives a new active context and can remember it in applied_; NodeContext
// builds on it to step back out of a type-scoped context when a nested node begins. A malformed
// IRI costs its statement and leaves a warning, and Resource then also sets dropped_iri_, which
// list conversion clears before an item and reads after it.
std::string KindOf(std::string_view code) {
  std::string kind = "jsonld/";
  for (char c : code) {
    if (c == '@') continue;
    // "invalid @id value" becomes "jsonld/invalid-id-value": the "@" goes and spaces turn into
    // hyphens.
    kind += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return kind;
}

// The bytes an IRI cannot hold: controls, space, "<>\"{}|\\^`" and DEL.
constexpr std::array<bool, 256> kNotInIri = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c <= 0x20; ++c) t[c] = true;
  for (unsigned char c : std::string_view("<>\"{}|\\^`\x7f")) t[c] = true;
  return t;
}();

// RFC 3987's IRI characters, a scheme, one "#" at most.
bool WellFormedIri(std::string_view iri) {
  if (!rdf::HasScheme(iri)) return false;
  size_t fragments = 0;
  for (char ch : iri) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are not in the table, so UTF-8 text passes undecoded. The count rises
    // only on "#", so "x:a#b#c" fails at its second one.
    if (kNotInIri[c] || (c == '#' && ++fragments > 1)) return false;
  }
  return true;
}

}  // namespace

bool Converter::ValidIri(const Term& t) {
  if (!t.IsIri() || WellFormedIri(t.value)) return true;
  Report("invalid IRI", rdf::Severity::kWarning,
         "\"" + t.value + "\" is not a valid IRI; the statement is left out", JsonValue());
  return false;
}

void Converter::Report(std::string_view code, rdf::Severity severity, std::string description, JsonValue where) {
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

void Converter::Emit(const Term& s, SourceRange sr, const Term& p, SourceRange pr, const Term& o, SourceRange orange,
                     const Graph& g) {
  if (Stopped()) return;
  unsigned made = (Made(s) ? rdf::QuadSink::kMadeSubject : 0u) | (Made(o) ? rdf::QuadSink::kMadeObject : 0u) |
                  (Made(g.name) ? rdf::QuadSink::kMadeGraph : 0u);
  if (made != 0) {
    sink_.AddScoped(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange}, made);
  } else {
    sink_.AddTerms(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange});
  }
}

std::optional<CtxPtr> Converter::Apply(const CtxPtr& ctx, JsonValue local, ContextFlags flags, bool reuse) {
  // The key holds addresses, not contents: equal context text at two places in the document is
  // processed twice.
  auto key = std::make_tuple(ctx.get(), local.Raw().data(), flags.override_protected, flags.propagate);
  if (reuse) {
    if (auto it = applied_.find(key); it != applied_.end()) return it->second.result;
  }
  auto r = processor_.Process(ctx, local, flags);
  if (!r) {
    // A context left unfinished by a stop is no fault of the document.
    if (!stop_.Now()) Report(r.error());
    return std::nullopt;
  }
  // The entry keeps ctx as well, because the key has only its raw address, which a later context
  // could otherwise take over and then match by mistake.
  if (reuse) applied_.emplace(key, Applied{ctx, *r});
  return *r;
}

ContextFlags Converter::ScopedFlags(const TermDefinition& def, bool override_protected) {
  ContextFlags flags;
  flags.override_protected = override_protected;
  // The flags point into the definition, so it must outlive the call that uses them.
  if (!def.context_base.empty()) flags.base_url = &def.context_base;
  return flags;
}

CtxPtr Converter::NodeContext(const CtxPtr& ctx, const TermDefinition* def, JsonValue v) {
  if (!ctx->previous()) return ctx;
  for (size_t i = 0; i < v.size(); ++i) {
    // Keys are looked up in ctx, so aliases of "@value" and "@id" count. {"@id": "x"} alone stays
    // in ctx; with a second key it is a node with properties and goes back to previous().
    Role role = KeyOf(ctx, v.Key(i).String()).role;
    if (role == Role::kValue || (role == Role::kId && v.size() == 1)) return ctx;  // a value, a node reference
  }
  CtxPtr node_ctx = ctx->previous();
  // Going back also loses the property's own scoped context, so it is applied again on top; if
  // that fails, the node is read without it.
  if (def && def->context.valid()) {
    if (auto applied = Apply(node_ctx, def->context, ScopedFlags(*def, true), true)) node_ctx = *applied;
  }
  return node_ctx;
}

bool Converter::Resource(std::string_view iri, JsonValue at, Term& out) {
  if (iri.starts_with("_:")) {
    auto it = blank_labels_.find(iri);
    if (it == blank_labels_.end()) {
      it = blank_labels_.emplace(std::string(iri), blanks_.Next()).first;
      named_blanks_.insert(it->second);
    }
    out.AssignBlank(it->second);
    return true;
  }
  if (WellFormedIri(iri)) {
    out.AssignIri(iri);
    return true;
  }
  dropped_iri_ = true;
  const bool absolute = rdf::IsAbsoluteIri(iri);
  std::string message = "\"";
  message.append(iri).append(absolute ? "\" is not a valid IRI; the statement is left out"
                                      : "\" is not an absolute IRI and no base IRI resolves it; the statement is left out");
  Report(absolute ? "invalid IRI" : "relative IRI", rdf::Severity::kWarning, std::move(message), at);
  return false;
}

}  // namespace kelvane::jsonld::convert
