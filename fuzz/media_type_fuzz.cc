// Content-Type and Content-Disposition values. A parse that succeeds must give a lower-case
// value and lower-case parameter names.
#include <cctype>
#include <cstdint>
#include <string_view>

#include "rdfio/media_type.h"

namespace {
bool HasUpper(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = kelvane::rdfio::ParseMediaType(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  if (HasUpper(parsed->value)) __builtin_trap();
  for (const auto& [name, value] : parsed->parameters)
    if (HasUpper(name)) __builtin_trap();
  return 0;
}
