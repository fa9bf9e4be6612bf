// The validate command's filter compilation over arbitrary bytes: parsing and type checking
// against the filter's environment (the message types and the `info` and `scope` variables).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/message_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view expression(reinterpret_cast<const char*>(data), size);
  auto filter = kelvane::document::MessageFilter::Compile(expression);
  if (!filter && !filter.error().message().starts_with("filter: compile ")) std::abort();
  return 0;
}
