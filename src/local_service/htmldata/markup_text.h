// Values that markup readers take from HTML elements beyond their text: the markup inside an
// element, and the XSD datatype of a date or time by its lexical form.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace kelvane::htmldata {

// The element's children written out as markup (XML syntax: every element closed, text and
// attribute values escaped), for rdf:XMLLiteral and rdf:HTML values.
std::string InnerMarkup(const GumboNode* element);

// The XSD datatype of a <time> value by its form: xsd:date, xsd:dateTime, xsd:time,
// xsd:duration, xsd:gYearMonth or xsd:gYear; empty for any other text.
std::string TemporalDatatype(std::string_view value);

}  // namespace kelvane::htmldata
