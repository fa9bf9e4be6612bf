// New files in the system's temporary directory, named from a pattern.
#pragma once

#include <string>

#include "core/error.h"

namespace kelvane::mcp {

struct TempFile {
  int fd = -1;
  std::string path;
};

// Creates a new file (mode 0600) in $TMPDIR, or /tmp, whose name is `pattern` with its last
// "*" replaced by a random number, and opens it for reading and writing. A pattern holding
// a "/" is refused, so that no name can reach outside the directory.
Result<TempFile> CreateTempFile(const std::string& pattern);

}  // namespace kelvane::mcp
