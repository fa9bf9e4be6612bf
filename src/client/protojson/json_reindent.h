// A streaming JSON re-encoder: tab indentation and HTML-safe strings.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/stream.h"

namespace kelvane::protojson {

// Re-encodes one JSON value into `out`: one tab per nesting level, "key": value, empty
// objects and arrays kept as {} and [], the characters < > & and U+2028 U+2029 in strings
// escaped as \u003c \u003e \u0026 \u2028 \u2029, everything else (existing escapes,
// numbers) byte for byte, and a final newline. Linear time; the output is written in
// chunks as it is produced, so invalid input fails after a partial write.
Result<> ReindentJson(std::string_view json, OutputStream& out);

}  // namespace kelvane::protojson
