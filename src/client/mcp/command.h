// The `mcp` command: a Model Context Protocol server on standard input and output offering
// the validate and convert tools.
#pragma once

#include <memory>

#include "app/app.h"
#include "command/command.h"

namespace kelvane::mcp {

std::unique_ptr<command::Command> NewMcpCommand(app::App& app);

}  // namespace kelvane::mcp
