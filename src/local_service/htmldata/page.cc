#include "htmldata/page.h"

#include <gumbo.h>

#include "htmldata/microdata.h"
#include "htmldata/rdfa.h"

namespace kelvane::htmldata {

void ExtractHtmlData(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options) {
  const MicrodataRegistry& registry = options.registry ? *options.registry : MicrodataRegistry::Default();
  ReadMicrodata(root, base, registry, blanks, out, options.findings);
  ReadRdfa(root, base, blanks, out, options.findings);
}

void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options) {
  GumboOptions gumbo = kGumboDefaultOptions;
  gumbo.max_errors = 0;  // parse errors are not reported, so do not collect them
  GumboOutput* parsed = gumbo_parse_with_options(&gumbo, page.data(), page.size());
  if (!parsed) return;
  ExtractHtmlData(parsed->root, base, blanks, out, options);
  gumbo_destroy_output(&gumbo, parsed);
}

}  // namespace kelvane::htmldata
