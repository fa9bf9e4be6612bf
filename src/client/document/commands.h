// Constructors of the document commands, each bound to the shared App.
#pragma once

#include <memory>

#include "app/app.h"
#include "command/command.h"

namespace kelvane::document {

std::unique_ptr<command::Command> NewProcessCommand(app::App& app);
std::unique_ptr<command::Command> NewExportCommand(app::App& app);
std::unique_ptr<command::Command> NewValidateCommand(app::App& app);

// The FILTER section of the manual pages of the commands that take --filter (validate, check):
// the variables an expression sees, the severity numbers, examples.
command::ManSection FilterManSection();

}  // namespace kelvane::document
