// The Microdata and RDFa statements of an HTML page, from one gumbo parse.
#pragma once

#include <string_view>
#include <vector>

#include "htmldata/statement.h"
#include "vocab/triples.h"

namespace kelvane::htmldata {

// Parses `page` once and appends its Microdata statements, then its RDFa statements.
void ExtractHtmlData(std::string_view page, std::string_view base, BlankLabels& blanks, std::vector<Statement>& out);

// A statement as the vocabulary checks read it (spans are byte ranges of the page).
vocab::Triple ToTriple(const Statement& s);

}  // namespace kelvane::htmldata
