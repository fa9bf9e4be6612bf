// JSON string bodies: reading an escaped string of the input and writing a string in the
// escaped form of the JSON output form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::protojson {

// The first '"' or '\\' at or after `p`, which must exist. The bytes are read eight at a
// time, so up to seven bytes after it must be readable too: the padding that the decoder
// keeps after its input.
const char* FindQuoteOrBackslash(const char* p);

// Unescapes the JSON string whose body starts at `body` (just after the opening quote) and
// ends at the first unescaped quote, which must exist, into `out` (replaced). Returns the
// reason when an escape is malformed or a \u escape leaves a surrogate unpaired. Reads past
// the quote as FindQuoteOrBackslash does.
std::optional<std::string_view> UnescapeJsonString(const char* body, std::string& out);

// Appends `s` as a quoted JSON string in the escaped form of the output: the short escapes
// \b \t \n \f \r \" \\, \u00XX for the other control characters, \u003c \u003e \u0026 for
// < > &, and \uXXXX (lower-case hex, surrogate pairs above U+FFFF) for DEL, the C1 controls
// and the invisible or direction-changing format characters (U+00AD, U+200B to U+200F,
// U+2028 to U+202E, U+FEFF and the like). Bytes that are not valid UTF-8 are dropped.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace kelvane::protojson
