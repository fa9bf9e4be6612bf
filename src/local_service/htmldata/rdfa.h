// RDFa Lite markup of a page (vocab, typeof, property, resource, prefix) as statements.
#pragma once

#include <gumbo.h>

#include <string_view>

#include "rdf/dataset.h"

namespace kelvane::htmldata {

// Hands the statements of the parsed page `root` to `out`, with the byte ranges of the text
// gumbo parsed; `base` is the page's own IRI, the subject of properties outside any typed
// resource, and resolves relative references.
void ExtractRdfa(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out);

}  // namespace kelvane::htmldata
