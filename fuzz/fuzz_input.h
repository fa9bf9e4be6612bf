// Splits a fuzz input into the pieces a target needs: fields separated by a byte that the
// seeds use as a separator (a NUL byte by default).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvane::fuzz {

inline std::vector<std::string_view> Split(const uint8_t* data, size_t size, char separator = '\0') {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = rest.find(separator);
    out.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) return out;
    rest.remove_prefix(at + 1);
  }
}

}  // namespace kelvane::fuzz
