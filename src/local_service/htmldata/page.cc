#include "htmldata/page.h"

#include <gumbo.h>

#include <memory>

#include "html/gumbo_arena.h"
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
  std::shared_ptr<GumboOutput> parsed = html::ParseGumbo(page);
  if (parsed) ExtractHtmlData(parsed->root, base, blanks, out, options);
}

}  // namespace kelvane::htmldata
