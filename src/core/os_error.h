// Operating-system error texts in one form: "open /path: no such file or directory".
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

std::string OsError(std::string_view op, std::string_view path, int errnum);

}  // namespace kelvane
