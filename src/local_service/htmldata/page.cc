/*
 * Runs the Microdata reader and then the RDFa reader over one parsed tree, with the same base,
 * blank node issuer, sink and findings list for both.
 */
#include "htmldata/page.h"

#include "html/parse.h"
#include "htmldata/microdata.h"
#include "htmldata/rdfa.h"

namespace kelvane::htmldata {

void ExtractHtmlData(const html::Tree& tree, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options) {
  // Bound by reference, not copied: a registry given in the options must live until the call
  // returns.
  const MicrodataRegistry& registry = options.registry ? *options.registry : MicrodataRegistry::Default();
  ReadMicrodata(tree, base, registry, blanks, out, options.findings);
  ReadRdfa(tree, base, blanks, out, options.findings);
}

void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options) {
  html::ParsedPage parsed = html::ParsePage(page);
  if (parsed.tree) ExtractHtmlData(*parsed.tree, base, blanks, out, options);
}

}  // namespace kelvane::htmldata
