// The Microdata and RDFa statements of an HTML page, from one gumbo parse.
#pragma once

#include <gumbo.h>

#include <string_view>
#include <vector>

#include "htmldata/statement.h"
#include "vocab/triples.h"

namespace kelvane::htmldata {

// Appends the Microdata statements, then the RDFa statements, of a page already parsed by
// gumbo (the root of its tree; the tree must keep the page's original text).
void ExtractHtmlData(const GumboNode* root, std::string_view base, BlankLabels& blanks,
                     std::vector<Statement>& out);
// The same from the page's bytes, parsed here.
void ExtractHtmlData(std::string_view page, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out);

// A statement as the vocabulary checks read it (spans are byte ranges of the page).
vocab::Triple ToTriple(const Statement& s);

}  // namespace kelvane::htmldata
