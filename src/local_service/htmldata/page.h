// The Microdata and RDFa statements of an HTML page, from one gumbo parse.
#pragma once

#include <gumbo.h>

#include <string_view>

#include "rdf/dataset.h"

namespace kelvane::htmldata {

// Hands the Microdata statements, then the RDFa statements, of a page already parsed by
// gumbo (the root of its tree; the tree must keep the page's original text) to `out`. Each
// comes with where the parsed text states its subject, predicate and object.
void ExtractHtmlData(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out);
// The same from the page's bytes, parsed here: the places are the page's.
void ExtractHtmlData(std::string_view page, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out);

}  // namespace kelvane::htmldata
