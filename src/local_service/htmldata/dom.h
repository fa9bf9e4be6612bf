// Small helpers over a gumbo parse tree shared by the Microdata and RDFa readers.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

#include "rdf/source_range.h"

namespace kelvane::htmldata {

// The words of an attribute value split at HTML white space (space, tab, LF, CR, FF).
std::vector<std::string_view> Tokens(std::string_view s);

// The element's attribute `name` (in lower case), or null; null on a node that is no element.
const GumboAttribute* Attr(const GumboNode* element, const char* name);

// The element's start tag, in page bytes.
rdf::SourceRange TagRange(const GumboNode* element);
// An attribute's value as written (quotes excluded when present), in page bytes.
rdf::SourceRange ValueRange(const GumboAttribute* attr);
// The element's content: from the end of its start tag to the start of its end tag.
rdf::SourceRange ContentRange(const GumboNode* element);

// The element's text content (all descendant text, in order).
std::string TextContent(const GumboNode* node);
// The language in force on an element: its nearest lang (or xml:lang) attribute.
std::string_view Language(const GumboNode* element);

// The XSD datatype of a <time> value by its lexical form (xsd:date, xsd:dateTime, xsd:time,
// xsd:duration, xsd:gYearMonth, xsd:gYear), or empty.
std::string TimeDatatype(std::string_view value);

}  // namespace kelvane::htmldata
