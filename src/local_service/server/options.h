// Command-line options of kelvane-local-service.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/error.h"
#include "server/server.h"

namespace kelvane::server {

struct CommandLine {
  ServerOptions server;
  bool help = false;
  bool quiet = false;
};

// Parses the arguments after the program name. Errors read like "--port: ...".
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// "64MiB", "512k", "1048576": a byte count with an optional binary suffix.
Result<size_t> ParseSize(const std::string& text);

// "60", "60s", "500ms": a positive time in seconds, or with a unit.
Result<std::chrono::milliseconds> ParseDuration(const std::string& text);

extern const char* const kUsage;

}  // namespace kelvane::server
