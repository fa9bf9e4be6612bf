// The check command: many documents validated in one run, with a summary.
#pragma once

#include <memory>
#include <string>

#include "app/app.h"
#include "command/command.h"

namespace kelvane::check {

// `version` is the program's, named by the SARIF output.
std::unique_ptr<command::Command> NewCheckCommand(app::App& app, std::string version);

}  // namespace kelvane::check
