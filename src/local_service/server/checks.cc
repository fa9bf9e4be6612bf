#include "server/checks.h"

#include "vocab/seo_checks.h"
#include "vocab/triples.h"

namespace kelvane::server {
namespace {

vocab::Span ToSpan(const rdf::SourceRange& r) { return {r.begin, r.end, r.valid}; }

vocab::ValueKind KindOf(rdf::TermView t) {
  return t.IsIri() ? vocab::ValueKind::kIri : t.IsBlank() ? vocab::ValueKind::kBlank : vocab::ValueKind::kLiteral;
}

}  // namespace

rdf::Diagnostics RunChecks(const rdf::Dataset& dataset, const std::vector<std::string>& services) {
  // The checks view the dataset's own texts, which stay put while it lives.
  vocab::InputBuilder builder;
  builder.Reserve(dataset.size());
  for (size_t i = 0; i < dataset.size(); ++i) {
    const rdf::QuadView q = dataset.quad(i);
    // The first place a statement was found stands for all of them in the checks.
    const rdf::Dataset::Places places = dataset.offsets(i);
    const rdf::StatementOffsets where = places.empty() ? rdf::StatementOffsets{} : places.front();
    const rdf::TermView o = q.o;
    vocab::Value value{KindOf(o), o.value, {}, o.language, ToSpan(where.o)};
    if (o.IsLiteral() && o.language.empty() && o.datatype != rdf::kXsdString) value.datatype = o.datatype;
    builder.Add(KindOf(q.s), q.s.value, ToSpan(where.s), q.p.value, ToSpan(where.p), value, i);
  }
  vocab::Input input = builder.Take();
  rdf::Diagnostics out;
  for (vocab::Finding& f : vocab::Validate(input, services)) {
    rdf::Diagnostic d;
    d.kind = std::move(f.kind);
    d.severity = static_cast<rdf::Severity>(static_cast<int>(f.severity));
    d.description = std::move(f.description);
    for (auto& [k, v] : f.metadata) d.metadata[k] = std::move(v);
    for (vocab::Link& l : f.links) d.links.emplace_back(std::move(l.description), std::move(l.url));
    if (!f.service.empty()) d.metadata["service"] = f.service;
    if (f.span.valid) d.range = rdf::SourceRange{f.span.begin, f.span.end, true};
    if (f.origin != vocab::Finding::kNone && f.origin < dataset.size()) {
      // About one statement: its places, cut after the part the finding is about, so that
      // a report that shows the object's place (else the predicate's) shows this part.
      d.statement = dataset.quad(f.origin).ToQuad();
      for (rdf::StatementOffsets where : dataset.offsets(f.origin)) {
        if (f.part == vocab::Finding::Part::kSubject) where.p = where.o = {};
        if (f.part == vocab::Finding::Part::kPredicate) where.o = {};
        d.statement_offsets.push_back(where);
      }
    } else if (f.service.empty() && f.node != vocab::Finding::kNone && f.node < input.nodes.size()) {
      // A service's message about an item stays the service's, with the item's place as its
      // offset; any other is about the item's resource.
      const vocab::Node& n = input.nodes[f.node];
      d.resource = n.kind == vocab::ValueKind::kBlank ? rdf::Term::Blank(std::string(n.id))
                                                      : rdf::Term::Iri(std::string(n.id));
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kelvane::server
