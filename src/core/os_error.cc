/*
 * Joins an operation, a path and the system's text for an errno value into one message.
 */
#include "core/os_error.h"

#include <cctype>
#include <cstring>

#include <fmt/format.h>

namespace kelvane {

std::string OsError(std::string_view op, std::string_view path, int errnum) {
  std::string reason = std::strerror(errnum);
  // tolower is undefined for negative values, hence the unsigned char cast.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return fmt::format("{} {}: {}", op, path, reason);
}

}  // namespace kelvane
