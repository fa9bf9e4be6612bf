// The Microdata and RDFa statements of an HTML page, from one gumbo parse.
#pragma once

#include <gumbo.h>

#include <string_view>

#include "htmldata/microdata_registry.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::htmldata {

struct HtmlDataOptions {
  const MicrodataRegistry* registry = nullptr;  // how Microdata vocabularies read; null: the W3C default
  rdf::Diagnostics* findings = nullptr;         // receives what the markup states that gives no statement
};

// Hands the Microdata statements, then the RDFa statements, of a page already parsed by
// gumbo (the root of its tree; the tree must keep the page's original text) to `out`. Each
// comes with where the parsed text states its subject, predicate and object, and so do the
// findings.
void ExtractHtmlData(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options = {});
// The same from the page's bytes, parsed here: the places are the page's.
void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
                     const HtmlDataOptions& options = {});

}  // namespace kelvane::htmldata
