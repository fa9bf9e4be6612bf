// The MCP message reader: bytes cut into lines (in pieces of varying size, with a small line
// bound so that overlong lines occur) and each line parsed and sorted into a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mcp/line_reader.h"
#include "mcp/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the pieces the input arrives in.
  const size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  kelvane::mcp::LineSplitter splitter(4096);
  size_t lines = 0;
  auto on_line = [&](std::string_view line, bool too_long) {
    ++lines;
    if (too_long) return;
    kelvane::mcp::Incoming m = kelvane::mcp::ParseMessage(line);
    // A readable id is always one the protocol accepts.
    if (!m.id.is_null() && !kelvane::mcp::IsValidId(m.id)) __builtin_trap();
  };
  for (size_t i = 0; i < bytes.size(); i += piece) splitter.Feed(bytes.substr(i, piece), on_line);
  splitter.Finish(on_line);
  (void)lines;
  return 0;
}
