// The CEL parser over arbitrary bytes: each input parses, or fails with an error that names
// its line and column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cel/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view expression(reinterpret_cast<const char*>(data), size);
  auto parsed = kelvane::cel::Parse(expression);
  if (!parsed && !parsed.error().message().starts_with("ERROR: <input>:")) std::abort();
  return 0;
}
