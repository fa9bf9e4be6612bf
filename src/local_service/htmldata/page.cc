#include "htmldata/page.h"

#include <gumbo.h>

#include "htmldata/microdata.h"
#include "htmldata/rdfa.h"

namespace kelvane::htmldata {

void ExtractHtmlData(const GumboNode* root, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out) {
  ExtractMicrodata(root, base, blanks, out);
  ExtractRdfa(root, base, blanks, out);
}

void ExtractHtmlData(std::string_view page, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not reported, so do not collect them
  GumboOutput* parsed = gumbo_parse_with_options(&options, page.data(), page.size());
  if (!parsed) return;
  ExtractHtmlData(parsed->root, base, blanks, out);
  gumbo_destroy_output(&options, parsed);
}

namespace {

vocab::Span ToSpan(Range r) { return {static_cast<uint32_t>(r.begin), static_cast<uint32_t>(r.end), true}; }

vocab::ValueKind ToKind(Term::Kind k) {
  switch (k) {
    case Term::Kind::kIri:
      return vocab::ValueKind::kIri;
    case Term::Kind::kBlank:
      return vocab::ValueKind::kBlank;
    case Term::Kind::kLiteral:
      break;
  }
  return vocab::ValueKind::kLiteral;
}

}  // namespace

vocab::Triple ToTriple(const Statement& s) {
  vocab::Triple t;
  t.subject_kind = ToKind(s.s.kind);
  t.subject = s.s.value;
  t.subject_span = ToSpan(s.s_range);
  t.property = s.p.value;
  t.property_span = ToSpan(s.p_range);
  t.value = {ToKind(s.o.kind), s.o.value, s.o.datatype, s.o.language, ToSpan(s.o_range)};
  return t;
}

}  // namespace kelvane::htmldata
