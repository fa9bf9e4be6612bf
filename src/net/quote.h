// Quoting of a string for error texts: the "%q" form (double quotes, backslash escapes).
#pragma once

#include <string>
#include <string_view>

namespace kelvane::net {

// `s` in double quotes; `"` and `\` backslash-escaped, control bytes and invalid UTF-8 as
// escapes (\n, \t, \x01, ...); printable UTF-8 is kept.
std::string Quote(std::string_view s);

}  // namespace kelvane::net
