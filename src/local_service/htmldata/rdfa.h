// RDFa Lite markup of a page (vocab, typeof, property, resource, prefix) as statements.
#pragma once

#include <gumbo.h>

#include <string_view>
#include <vector>

#include "htmldata/statement.h"

namespace kelvane::htmldata {

// Appends the statements of the parsed page `root`; `base` is the page's own IRI, the
// subject of properties outside any typed resource, and resolves relative references.
void ExtractRdfa(const GumboNode* root, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out);

}  // namespace kelvane::htmldata
