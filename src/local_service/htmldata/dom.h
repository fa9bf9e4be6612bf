// Small helpers over a page's tree (html/tree) shared by the Microdata and RDFa readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/tree.h"
#include "rdf/source_range.h"

namespace kelvane::htmldata {

// The words of an attribute value split at HTML white space (space, tab, LF, CR, FF).
std::vector<std::string_view> Tokens(std::string_view s);

// The page's root element (the html element the parser always makes), or null in a tree
// that has none.
const html::Node* DocumentElement(const html::Tree& tree);

// The node after `n` in document order inside the subtree of `top` (which holds `n`), or
// null after its last: the first child of `n` when `enter`, else the next sibling of
// `n` or of its nearest ancestor below `top` that has one. The walks over the tree take it
// instead of a stack, so no walk grows with the page's depth.
const html::Node* Following(const html::Tree& tree, const html::Node& n, const html::Node& top, bool enter = true);

// The element's start tag, in page bytes.
rdf::SourceRange TagRange(const html::Node& element);
// An attribute's value as written (quotes excluded when present), in page bytes.
rdf::SourceRange ValueRange(const html::Attribute& attr);
// The element's content: from the end of its start tag to the start of its end tag (empty
// without an end tag).
rdf::SourceRange ContentRange(const html::Node& element);

// The element's text content (all descendant text, in order).
std::string TextContent(const html::Tree& tree, const html::Node& node);
// The language in force on an element: its nearest lang (or xml:lang) attribute.
std::string_view Language(const html::Tree& tree, const html::Node& element);

// The XSD datatype of a <time> value by its lexical form (xsd:date, xsd:dateTime, xsd:time,
// xsd:duration, xsd:gYearMonth, xsd:gYear), or empty.
std::string TimeDatatype(std::string_view value);

}  // namespace kelvane::htmldata
