// The converter's output: statements to the sink, terms for IRIs and blank node
// identifiers, active contexts applied, and diagnostics.
#include "jsonld/converter.h"

#include <cctype>

#include "rdf/iri.h"

namespace kelvane::jsonld::convert {

namespace {

std::string KindOf(std::string_view code) {
  std::string kind = "jsonld/";
  for (char c : code) {
    if (c == '@') continue;
    kind += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return kind;
}

}  // namespace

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
  unsigned made = (Made(s) ? rdf::QuadSink::kMadeSubject : 0u) | (Made(o) ? rdf::QuadSink::kMadeObject : 0u) |
                  (Made(g.name) ? rdf::QuadSink::kMadeGraph : 0u);
  if (made != 0) {
    sink_.AddScoped(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange}, made);
  } else {
    sink_.AddTerms(s, p, o, g.name, StatementOffsets{g.range, sr, pr, orange});
  }
}

std::optional<CtxPtr> Converter::Apply(const CtxPtr& ctx, JsonValue local) {
  auto r = processor_.Process(ctx, local);
  if (!r) {
    Report(r.error());
    return std::nullopt;
  }
  return *r;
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
  if (rdf::IsAbsoluteIri(iri)) {
    out.AssignIri(iri);
    return true;
  }
  Report("relative IRI", rdf::Severity::kWarning,
         "\"" + std::string(iri) + "\" is not an absolute IRI and no base IRI resolves it; the statement is left out",
         at);
  return false;
}

}  // namespace kelvane::jsonld::convert
