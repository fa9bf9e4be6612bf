// The command layer: nested commands with aliases, local and persistent flags, hidden
// commands and flags, generated help, `help` and `completion` subcommands.
// The project's own rather than CLI11: persistent flags, "--opt=" with an empty value, the
// exact error texts, non-runnable groups, `help` and completion all needed workarounds there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::cli {

class Command;

struct Flag {
  enum class Kind { kString, kBool, kStringArray };
  Kind kind = Kind::kString;
  std::string name;
  char shorthand = 0;
  std::string usage;
  std::string default_text;  // shown in help when not empty ("true" for a bool defaulting to true)
  bool hidden = false;
  // The value a flag given without "=value" takes ("true" for booleans).
  std::optional<std::string> no_opt_default;
  std::function<Result<>(std::string_view)> set;
  bool changed = false;

  Flag& Hidden() {
    hidden = true;
    return *this;
  }
  Flag& NoOptDefault(std::string v) {
    no_opt_default = std::move(v);
    return *this;
  }
};

class FlagSet {
 public:
  Flag& String(std::string* target, std::string name, char shorthand, std::string def, std::string usage);
  Flag& Bool(bool* target, std::string name, char shorthand, bool def, std::string usage);
  // Repeatable; each occurrence appends its whole value (never split at commas).
  Flag& StringArray(std::vector<std::string>* target, std::string name, char shorthand, std::string usage);

  Flag* Lookup(std::string_view name);
  Flag* LookupShort(char shorthand);
  const std::vector<std::unique_ptr<Flag>>& flags() const { return flags_; }

 private:
  std::vector<std::unique_ptr<Flag>> flags_;
};

class Command {
 public:
  using RunFunc = std::function<Result<>(Command& cmd, const Context& ctx, const std::vector<std::string>& args)>;

  std::string use;  // the first word is the command's name
  std::vector<std::string> aliases;
  std::string short_desc;
  std::string long_desc;
  std::string example;
  bool hidden = false;
  std::optional<size_t> exact_args;  // fails with "accepts %d arg(s), received %d"
  RunFunc pre_run;                   // runs before `run`
  RunFunc run;                       // absent: the command only groups others and prints its help
  std::string version;               // root only: the --version text

  std::string Name() const;
  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  Command* Parent() const { return parent_; }

  // Output and error streams; the process's standard streams unless set.
  OutputStream& Out();
  OutputStream& Err();
  void SetOut(OutputStream* out) { out_ = out; }
  void SetErr(OutputStream* err) { err_ = err; }

  // Parses `args` (without the program name), finds the command and runs it. Prints no
  // error itself: the caller prints the returned error's text.
  Result<> Execute(const Context& ctx, const std::vector<std::string>& args);

 private:
  FlagSet flags_;
  FlagSet persistent_flags_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  OutputStream* out_ = nullptr;
  OutputStream* err_ = nullptr;
};

}  // namespace kelvane::cli
