// Generated help and usage texts.
#include <fmt/format.h>

#include <algorithm>

#include "command/command.h"
#include "command/internal.h"
#include "core/strings.h"

namespace kelvane::command {
namespace {

// Spaces between the widest flag column and the usage texts.
constexpr size_t kFlagUsageGap = 3;
// The command-name column of "Available Commands:" is at least this wide.
constexpr size_t kMinCommandNameWidth = 11;

// One line per visible flag, sorted by name, usage texts aligned in one column:
// "  -i, --in string   Source document ..." and "      --canonicalize   Enable ...".
std::string FlagUsages(std::vector<Flag*> flags) {
  // `flags` arrives by value, so removing hidden entries and sorting here does not change the
  // caller's list.
  std::erase_if(flags, [](Flag* f) { return f->hidden; });
  std::sort(flags.begin(), flags.end(), [](Flag* a, Flag* b) { return a->name < b->name; });
  // Rows are collected first and printed in a second pass, because the column width is known only
  // once the longest left part has been built.
  std::vector<std::pair<std::string, std::string>> rows;
  size_t width = 0;
  for (Flag* f : flags) {
    // A flag without a shorthand is indented by six spaces, the length of "  -i, ", so that every
    // "--" starts in the same column.
    std::string left = f->shorthand ? fmt::format("  -{}, --{}", f->shorthand, f->name) : "      --" + f->name;
    if (auto type = f->TypeName(); !type.empty()) left += fmt::format(" {}", type);
    if (f->no_opt_default && f->kind != Flag::Kind::kBool) left += fmt::format("[={}]", Quote(*f->no_opt_default));
    std::string usage = f->usage;
    if (!f->default_text.empty())
      usage += fmt::format(" (default {})",
                           f->kind == Flag::Kind::kString ? Quote(f->default_text) : f->default_text);
    width = std::max(width, left.size());
    rows.emplace_back(std::move(left), std::move(usage));
  }
  std::string out;
  // Continuation lines of a multi-line usage text get this indent. With a widest left part of 20
  // characters, each usage text and each continuation starts after 23 characters.
  const std::string indent(width + kFlagUsageGap, ' ');
  for (auto& [left, usage] : rows) {
    std::string text;
    for (char c : usage) text += c == '\n' ? "\n" + indent : std::string(1, c);
    out += left + std::string(width - left.size() + kFlagUsageGap, ' ') + text + "\n";
  }
  return out;
}

}  // namespace

std::string Command::HelpText() {
  std::string out(TrimRightSpace(long_desc.empty() ? short_desc : long_desc));
  if (!out.empty()) out += "\n\n";
  if (Runnable() || !Children().empty()) out += UsageText();
  return out;
}

std::string Command::UsageText() {
  const bool subcommands = HasAvailableSubCommands();
  std::string out = "Usage:";
  if (Runnable()) out += "\n  " + UseLine();
  if (subcommands) out += "\n  " + CommandPath() + " [command]";
  if (!aliases.empty()) {
    out += "\n\nAliases:\n  " + Name();
    for (const auto& a : aliases) out += ", " + a;
  }
  if (!example.empty()) out += "\n\nExamples:\n" + std::string(TrimRightSpace(example));
  if (subcommands) {
    auto children = AvailableCommands();
    // The width only grows from the minimum: names of up to 11 characters are padded to 11, while
    // one of 14 moves every description in the list to the right.
    size_t width = kMinCommandNameWidth;
    for (Command* c : children) width = std::max(width, c->Name().size());
    out += "\n\nAvailable Commands:";
    for (Command* c : children) out += fmt::format("\n  {:<{}} {}", c->Name(), width, c->short_desc);
  }
  // Each section brings its own leading blank line and loses its trailing newline, so a section
  // left out leaves no gap and the sections present are separated by one blank line.
  if (std::string local = FlagUsages(LocalFlags()); !local.empty()) out += "\n\nFlags:\n" + std::string(TrimRightSpace(local));
  if (std::string global = FlagUsages(InheritedFlags()); !global.empty())
    out += "\n\nGlobal Flags:\n" + std::string(TrimRightSpace(global));
  if (subcommands)
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.", CommandPath());
  return out + "\n";
}

}  // namespace kelvane::command
