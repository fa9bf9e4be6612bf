// JSON in the JSON Canonicalization Scheme (RFC 8785), the lexical form of JSON-LD's JSON
// literals (rdf:JSON): no whitespace, members sorted by the UTF-16 code units of their keys,
// numbers as ECMAScript writes them, strings with only the escapes JSON requires.
#pragma once

#include <string>
#include <string_view>

#include "jsonld/json.h"

namespace kelvane::jsonld {

// Appends the canonical form of `v` to `out`. Recursion follows the value's nesting, which
// the JSON parser bounds.
void AppendCanonicalJson(JsonValue v, std::string& out);

// Appends `s` (UTF-8) as a JSON string, quotes included.
void AppendJsonString(std::string_view s, std::string& out);

// A number as ECMAScript's Number.prototype.toString writes it ("1e+30", "0.002", "4.5").
std::string EcmaNumber(double value);

}  // namespace kelvane::jsonld
