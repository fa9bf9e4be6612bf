// Constructors of the document commands, each bound to the shared App.
#pragma once

#include <memory>

#include "app/app.h"
#include "command/command.h"

namespace kelvane::document {

std::unique_ptr<command::Command> NewProcessCommand(app::App& app);
std::unique_ptr<command::Command> NewExportCommand(app::App& app);
std::unique_ptr<command::Command> NewValidateCommand(app::App& app);

}  // namespace kelvane::document
