// The markup inside an HTML element as text, for the RDF literals that hold markup.
#pragma once

#include <string>

#include "html/tree.h"

namespace kelvane::htmldata {

// The element's children written out as markup (XML syntax: every element closed, text and
// attribute values escaped), for rdf:XMLLiteral and rdf:HTML values.
std::string InnerMarkup(const html::Tree& tree, const html::Node& element);

}  // namespace kelvane::htmldata
