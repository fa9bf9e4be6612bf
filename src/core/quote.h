// The quoted form of a string in error texts: double quotes, backslash escapes for quotes,
// backslashes and non-printable characters; printable UTF-8 is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

std::string Quote(std::string_view text);

}  // namespace kelvane
