// The Microdata and RDFa statements of an HTML page, from its one tree (html/tree).
#pragma once

#include <string_view>

#include "html/tree.h"
#include "htmldata/microdata_registry.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::htmldata {

struct HtmlDataOptions {
  const MicrodataRegistry* registry = nullptr;  // how Microdata vocabularies read; null: the W3C default
  rdf::Diagnostics* findings = nullptr;         // receives what the markup states that gives no statement
};

// Hands the Microdata statements, then the RDFa statements, of the page's tree to `out`.
// Each comes with where the page states its subject, predicate and object, and so do the
// findings.
void ExtractHtmlData(const html::Tree& tree, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options = {});
// The same from the page's bytes, parsed here; a page past the parse's bounds gives nothing.
void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options = {});

}  // namespace kelvane::htmldata
