// Microdata items of a page (itemscope, itemtype, itemprop, itemid, itemref) as statements:
// an item is its itemid or a blank node, each itemtype an rdf:type, each property name an
// IRI in the vocabulary of the item's first type, each value read by the element's rules.
#pragma once

#include <gumbo.h>

#include <string_view>

#include "rdf/dataset.h"

namespace kelvane::htmldata {

// Hands the statements of every top-level item of the parsed page `root` to `out`, with the
// byte ranges of the text gumbo parsed; `base` resolves relative URLs (empty: left as written).
void ExtractMicrodata(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out);

}  // namespace kelvane::htmldata
