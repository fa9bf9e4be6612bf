// Content-Type and Content-Disposition values: a type (or disposition) with parameters, by
// the grammar of RFC 2045 with the extended parameters of RFC 2231.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kelvane::rdfio {

struct ParsedMediaType {
  std::string value;                              // lower case, e.g. "text/html" or "attachment"
  std::map<std::string, std::string> parameters;  // lower-case names, decoded values
};

// Parses `text`. Quoted strings, `name*=charset'lang'percent-encoded` values (UTF-8 and
// US-ASCII) and `name*0`, `name*1*` continuations are understood; an extended value takes
// precedence over a plain one of the same name. Malformed values are errors ("mime: ...").
Result<ParsedMediaType> ParseMediaType(std::string_view text);

}  // namespace kelvane::rdfio
