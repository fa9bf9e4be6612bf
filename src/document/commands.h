// Constructors of the document commands, each bound to the shared App.
#pragma once

#include <memory>

#include "app/app.h"
#include "cli/command.h"

namespace kelvane::document {

std::unique_ptr<cli::Command> NewProcessCommand(app::App& app);
std::unique_ptr<cli::Command> NewExportCommand(app::App& app);
std::unique_ptr<cli::Command> NewValidateCommand(app::App& app);

}  // namespace kelvane::document
