// Shared between the files of the command layer; not part of its interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"

namespace kelvane::command::internal {

// The command named by the leading words of `args`, the words left once those names are
// removed (flags and their values, positional arguments), and what shell completion needs
// to know about where the words end.
struct Found {
  Command* cmd;
  std::vector<std::string> rest;
  std::vector<std::string> positionals;  // the words that are neither names, flags nor flag values
  bool after_dashdash = false;           // "--" was given
  Flag* value_flag = nullptr;            // the flag of the last word when it waits for its value
};
// With `rest_words`, also the index in `args` of each word of `rest`.
Found FindCommand(Command& root, const std::vector<std::string>& args, std::vector<size_t>* rest_words = nullptr);

// True when `word` is a flag word ("--x", "-x"), not "-" or "--".
bool IsFlagWord(std::string_view word);
// The flag that takes the word after the flag word `word`, given to `cmd`, as its value; null
// when that word is not a value ("--name=value", a boolean, an unknown flag).
Flag* ConsumesNext(Command& cmd, std::string_view word);

// Where a value to be hidden (see Flag::shown_as) sits among the words parsed: `size` bytes
// from `offset` in word `word`, to be replaced by `shown`.
struct ShownValue {
  size_t word;
  size_t offset;
  size_t size;
  std::string shown;
};

// Sets the flags of `cmd` named in `args` and returns the positional arguments. Parsing goes
// on past a bad flag, so a later --help still counts; the first error is stored in `error`.
// With `hidden`, the values set that a flag shows otherwise are listed there.
std::vector<std::string> ParseFlags(Command& cmd, const std::vector<std::string>& args, std::optional<Error>& error,
                                    std::vector<ShownValue>* hidden = nullptr);

// The hidden `__complete` command: prints completion candidates for the words of a command
// line, one "name\tdescription" a line, then ":<directive>" (0: fall back to file names,
// 4: no file names).
std::unique_ptr<Command> NewCompleteCommand();
std::unique_ptr<Command> NewCompletionCommand(const std::string& program);

}  // namespace kelvane::command::internal
