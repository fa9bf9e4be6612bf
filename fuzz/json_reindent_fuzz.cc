// The JSON re-indenter over arbitrary bytes: valid JSON comes out re-indented, anything
// else fails cleanly.
#include <cstdint>
#include <string>

#include "core/stream.h"
#include "protojson/json_reindent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  kelvane::StringOutput sink(out);
  (void)kelvane::protojson::ReindentJson(std::string_view(reinterpret_cast<const char*>(data), size), sink);
  return 0;
}
