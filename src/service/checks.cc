/*
 * Flattens a dataset into one triple per statement, runs the vocabulary checks over them and turns
 * each finding into a diagnostic. Positions tie the two ends together: a finding's origin is used
 * as an index into the dataset's statements, and its node as an index into the input built from
 * the triples. A finding with neither still yields a diagnostic, just without a statement or
 * resource.
 */
#include "service/checks.h"

#include "vocab/seo_checks.h"
#include "vocab/triples.h"

namespace kelvane::service {
namespace {

vocab::Span ToSpan(const rdf::SourceRange& r) { return {r.begin, r.end, r.valid}; }

vocab::ValueKind KindOf(const rdf::Term& t) {
  return t.IsIri() ? vocab::ValueKind::kIri : t.IsBlank() ? vocab::ValueKind::kBlank : vocab::ValueKind::kLiteral;
}

}  // namespace

rdf::Diagnostics RunChecks(const rdf::Dataset& dataset, const std::vector<std::string>& services) {
  const auto& statements = dataset.statements();
  std::vector<vocab::Triple> triples;
  triples.reserve(statements.size());
  // No statement may be skipped or reordered here, or a finding's origin would name the wrong quad
  // below.
  for (const rdf::Statement& st : statements) {
    // The first place a statement was found stands for all of them in the checks.
    rdf::StatementOffsets where = st.offsets.empty() ? rdf::StatementOffsets{} : st.offsets.front();
    vocab::Triple t;
    t.subject_kind = KindOf(st.quad.s);
    t.subject = st.quad.s.value;
    t.subject_span = ToSpan(where.s);
    t.property = st.quad.p.value;
    t.property_span = ToSpan(where.p);
    t.value.kind = KindOf(st.quad.o);
    t.value.text = st.quad.o.value;
    // The datatype stays empty for IRIs, blank nodes, language-tagged literals and xsd:string.
    if (st.quad.o.IsLiteral() && st.quad.o.language.empty() && st.quad.o.datatype != rdf::kXsdString)
      t.value.datatype = st.quad.o.datatype;
    t.value.language = st.quad.o.language;
    t.value.span = ToSpan(where.o);
    triples.push_back(std::move(t));
  }
  vocab::Input input = vocab::BuildInput(triples);
  rdf::Diagnostics out;
  for (vocab::Finding& f : vocab::Validate(input, services)) {
    rdf::Diagnostic d;
    d.kind = std::move(f.kind);
    // The cast goes by number, so both severity enums must keep the same values in step.
    d.severity = static_cast<rdf::Severity>(static_cast<int>(f.severity));
    d.description = std::move(f.description);
    for (auto& [k, v] : f.metadata) d.metadata[k] = std::move(v);
    for (vocab::Link& l : f.links) d.links.emplace_back(std::move(l.description), std::move(l.url));
    // Set after the metadata loop, so it replaces a "service" entry of the finding's own.
    if (!f.service.empty()) d.metadata["service"] = f.service;
    if (f.span.valid) d.range = rdf::SourceRange{f.span.begin, f.span.end, true};
    if (f.origin != vocab::Finding::kNone && f.origin < statements.size()) {
      // About one statement: its places, cut after the part the finding is about, so that
      // a report that shows the object's place (else the predicate's) shows this part.
      const rdf::Statement& st = statements[f.origin];
      d.statement = st.quad;
      // Taken by value, so the cut leaves the dataset's offsets intact. With s, p and o known, a
      // predicate finding keeps s and p.
      for (rdf::StatementOffsets where : st.offsets) {
        if (f.part == vocab::Finding::Part::kSubject) where.p = where.o = {};
        if (f.part == vocab::Finding::Part::kPredicate) where.o = {};
        d.statement_offsets.push_back(where);
      }
    } else if (f.node != vocab::Finding::kNone && f.node < input.nodes.size()) {
      const vocab::Node& n = input.nodes[f.node];
      d.resource = n.kind == vocab::ValueKind::kBlank ? rdf::Term::Blank(std::string(n.id))
                                                      : rdf::Term::Iri(std::string(n.id));
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kelvane::service
