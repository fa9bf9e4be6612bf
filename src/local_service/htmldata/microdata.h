// Microdata items of a page (itemscope, itemtype, itemprop, itemid, itemref) as statements:
// an item is its itemid or a blank node, each itemtype an rdf:type, each property name an
// IRI in the vocabulary of the item's first type, each value read by the element's rules.
#pragma once

#include <gumbo.h>

#include <string_view>
#include <vector>

#include "htmldata/statement.h"

namespace kelvane::htmldata {

// Appends the statements of every top-level item of the parsed page `root`; `base`
// resolves relative URLs (empty: left as written).
void ExtractMicrodata(const GumboNode* root, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out);

}  // namespace kelvane::htmldata
