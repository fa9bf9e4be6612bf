// Manual pages in roff (man(7)) rendered from a command's own help texts, so that the pages
// installed with the program never drift from `--help`, and from the sections the command
// keeps beside them (`Command::man_sections`: EXIT STATUS, ENVIRONMENT, FILTER, ...). A group
// also lists its subcommands (COMMANDS).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"

namespace kelvane::command {

struct ManPageInfo {
  std::string date;     // shown in the footer, e.g. "2026-12-16"
  std::string source;   // the footer's left side, e.g. "kelvane 0.1.0"
  std::string manual;   // the header's centre, e.g. "Kelvane Manual"
};

// The page name of `cmd`: its command path joined by dashes ("kelvane-validate").
std::string ManPageName(const Command& cmd);
// The page of `cmd` in section 1.
std::string ManPage(Command& cmd, const ManPageInfo& info);
// `root` and every command under it that help lists (hidden ones are left out), root first.
std::vector<Command*> ManPageCommands(Command& root);

}  // namespace kelvane::command
