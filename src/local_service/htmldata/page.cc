#include "htmldata/page.h"

#include <gumbo.h>

#include "htmldata/microdata.h"
#include "htmldata/rdfa.h"

namespace kelvane::htmldata {

void ExtractHtmlData(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out) {
  ExtractMicrodata(root, base, blanks, out);
  ExtractRdfa(root, base, blanks, out);
}

void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not reported, so do not collect them
  GumboOutput* parsed = gumbo_parse_with_options(&options, page.data(), page.size());
  if (!parsed) return;
  ExtractHtmlData(parsed->root, base, blanks, out);
  gumbo_destroy_output(&options, parsed);
}

}  // namespace kelvane::htmldata
