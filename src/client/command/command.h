// The command layer: nested commands with aliases, local and persistent flags, hidden
// commands and flags, generated help, `help` and `completion` subcommands.
// The project's own rather than CLI11: persistent flags, "--opt=" with an empty value, the
// exact error texts, non-runnable groups, `help` and completion all needed workarounds there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::command {

class Command;

// A value that shell completion offers for a flag, with the text shown beside it (may be empty).
struct FlagValue {
  std::string name;
  std::string description;
};

struct Flag {
  enum class Kind { kString, kBool, kStringArray, kInt };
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
  // The text of the last value set ("true"/"false" for booleans); the default until then.
  std::string value;
  // What shell completion offers for the flag's value: these values, or else the shell's own
  // file names when `completes_files` is set, or else nothing.
  std::vector<FlagValue> completion_values;
  bool completes_files = false;
  // For a flag that may carry a secret: the form of a value that the process list may show
  // (see Command::SetArgumentMemory). Unset, or giving the value back, shows it as typed.
  std::function<std::string(std::string_view)> shown_as;

  Flag& Hidden() {
    hidden = true;
    return *this;
  }
  Flag& NoOptDefault(std::string v) {
    no_opt_default = std::move(v);
    return *this;
  }
  // The known values of the flag, for shell completion only: other values are still accepted.
  Flag& CompletionValues(std::vector<FlagValue> values) {
    completion_values = std::move(values);
    return *this;
  }
  // The flag names a local file: shell completion lets the shell complete file names.
  Flag& CompletesFiles() {
    completes_files = true;
    return *this;
  }
  // The process list shows `shown(value)` in place of a value of the flag.
  Flag& ShownAs(std::function<std::string(std::string_view)> shown) {
    shown_as = std::move(shown);
    return *this;
  }
  // The value is a secret as a whole: the process list shows "*****".
  Flag& Secret() {
    return ShownAs([](std::string_view) { return std::string(kHiddenValue); });
  }
  static constexpr std::string_view kHiddenValue = "*****";

  // True when a bare occurrence ("--name", "-n") does not take the next word as its value.
  bool TakesNoValue() const { return no_opt_default.has_value(); }
  // The type word shown in help ("string", "stringArray", "int"; empty for booleans).
  std::string_view TypeName() const;
};

// A section of a command's manual page that its help does not hold ("EXIT STATUS",
// "FILTER"): paragraphs laid out like a help text, each set under its tag (a variable, a
// status, an expression) when it has one. A section titled DESCRIPTION or EXAMPLES adds to
// the one the help gives.
struct ManParagraph {
  std::string tag;  // empty: a plain paragraph
  std::string text;
};
struct ManSection {
  std::string title;
  std::vector<ManParagraph> paragraphs;
};

class FlagSet {
 public:
  // A null `target` keeps the value in the flag only (`Flag::value`).
  Flag& String(std::string* target, std::string name, char shorthand, std::string def, std::string usage);
  Flag& Bool(bool* target, std::string name, char shorthand, bool def, std::string usage);
  // A decimal integer; another value fails with "invalid integer value".
  Flag& Int(int64_t* target, std::string name, char shorthand, int64_t def, std::string usage);
  // Repeatable; each occurrence appends its whole value (never split at commas).
  Flag& StringArray(std::vector<std::string>* target, std::string name, char shorthand, std::string usage);

  Flag* Lookup(std::string_view name);
  Flag* LookupShort(char shorthand);
  const std::vector<std::unique_ptr<Flag>>& flags() const { return flags_; }

 private:
  Flag& Add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

class Command {
 public:
  using RunFunc = std::function<Result<>(Command& cmd, const Context& ctx, const std::vector<std::string>& args)>;
  // Candidates for the next positional word during shell completion.
  using CompleteFunc = std::function<std::vector<std::string>(Command& cmd, const std::vector<std::string>& args)>;

  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;  // the first word is the command's name
  std::vector<std::string> aliases;
  std::string short_desc;
  std::string long_desc;
  std::string example;
  std::vector<ManSection> man_sections;  // the manual page's own sections (command/man_page.h)
  bool hidden = false;
  std::optional<size_t> exact_args;  // fails with "accepts <n> arg(s), received <count>"
  RunFunc pre_run;                   // runs before `run`
  RunFunc run;                       // absent: the command only groups others and prints its help
  std::string version;               // root only: the --version text
  bool disable_flag_parsing = false; // every word after the command's name is a positional argument
  CompleteFunc complete_args;        // optional: positional completion candidates
  // Optional: adds the children on first need (finding a subcommand, help, completion), for
  // a tree that is costly to build and rarely used, so other command lines never pay for it.
  std::function<void(Command& self)> add_children_lazily;

  std::string Name() const;
  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return Children(); }
  Command* Parent() const { return parent_; }

  // Output and error streams; the parent's, or the process's standard streams, unless set.
  OutputStream& Out();
  OutputStream& Err();
  void SetOut(OutputStream* out) { out_ = out; }
  void SetErr(OutputStream* err) { err_ = err; }

  // Parses `args` (without the program name), finds the command and runs it. Prints no
  // error itself: the caller prints the returned error's text. Called on a subcommand, it
  // executes the root.
  Result<> Execute(const Context& ctx, const std::vector<std::string>& args);
  // The process's own argument words after the program name (main's argv + 1), of which
  // Execute's `args` are copies. As soon as the flags are parsed, Execute overwrites each
  // value that its flag shows otherwise (Flag::shown_as) in these words, as far as the shown
  // form fits and with the rest zeroed, so that the process list (/proc/PID/cmdline, ps)
  // never shows the value. The values parsed are not changed. A word that differs from its
  // copy in `args` is left alone.
  void SetArgumentMemory(std::vector<char*> words) { argument_memory_ = std::move(words); }

  // --- tree queries ---
  Command& Root();
  // The names from the root down to this command, joined by spaces ("kelvane export").
  std::string CommandPath() const;
  // CommandPath with the rest of the use line, plus " [flags]" when the command has flags.
  std::string UseLine();
  // The child named `name` or having it as an alias; null when none.
  Command* FindChild(std::string_view name) const;
  bool HasName(std::string_view name) const;
  bool Runnable() const { return static_cast<bool>(run); }
  bool HasAvailableSubCommands() const;
  // Children listed in help and completion (not hidden), sorted by name.
  std::vector<Command*> AvailableCommands() const;
  // Every flag the command accepts: its own flags, its persistent flags, then the persistent
  // flags of its ancestors, nearest first; a name defined nearer hides one further up.
  std::vector<Flag*> AllFlags();
  // Its own flags and persistent flags (help's "Flags:").
  std::vector<Flag*> LocalFlags();
  // Persistent flags of ancestors not shadowed here (help's "Global Flags:").
  std::vector<Flag*> InheritedFlags();
  Flag* LookupFlag(std::string_view name);
  Flag* LookupShortFlag(char shorthand);

  // --- help and completion ---
  std::string HelpText();  // the long (or short) description followed by UsageText()
  std::string UsageText();
  Result<> PrintHelp() { return Out().Write(HelpText()); }
  // Adds --help to the root's persistent flags, --version to its local flags (when `version`
  // is set) and the `help` and `completion` subcommands when the root has subcommands; kept
  // as is when already present. Execute calls it.
  void InitDefaults();

  // Keeps `state` alive as long as the command (settings bound to flags, shared contexts).
  template <typename T>
  T* Keep(std::shared_ptr<T> state) {
    T* raw = state.get();
    kept_.push_back(std::move(state));
    return raw;
  }

 private:
  // The children, after running add_children_lazily once.
  const std::vector<std::unique_ptr<Command>>& Children() const;

  FlagSet flags_;
  FlagSet persistent_flags_;
  // Mutable: the lazily added children are a cache of the tree, filled in by const queries.
  mutable std::vector<std::unique_ptr<Command>> children_;
  mutable bool children_added_ = false;
  Command* parent_ = nullptr;
  OutputStream* out_ = nullptr;
  OutputStream* err_ = nullptr;
  std::vector<char*> argument_memory_;
  std::vector<std::shared_ptr<void>> kept_;
};

// Shell completion scripts ("bash", "zsh", "fish") for the program named by `root`. They
// call the hidden `__complete` subcommand of the program at completion time.
Result<std::string> CompletionScript(Command& root, std::string_view shell);

}  // namespace kelvane::command
