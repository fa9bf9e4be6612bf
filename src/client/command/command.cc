// The command tree, finding the command named on a command line, and dispatch.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "command/command.h"
#include "command/internal.h"
#include "core/strings.h"

namespace kelvane::command {
namespace {

// Overwrites the values `hidden`, found among the words `rest_words` of `args`, in `memory`,
// the words `args` were copied from (see SetArgumentMemory).
void HideValues(const std::vector<char*>& memory, const std::vector<std::string>& args,
                const std::vector<size_t>& rest_words, const std::vector<internal::ShownValue>& hidden) {
  for (const internal::ShownValue& h : hidden) {
    // h.word counts the words left after the subcommand names were taken out; rest_words leads
    // back to the place in args. With a subcommand "get", word 1 of the rest of "get --token x" is
    // word 2 of args.
    if (h.word >= rest_words.size()) continue;
    const size_t word = rest_words[h.word];
    // A word is touched only if the memory still holds the same text as args, so that the offset
    // and size fit it.
    if (word >= memory.size() || memory[word] == nullptr || args[word] != memory[word]) continue;
    // The bytes of the value are overwritten in place: the kernel shows the memory the
    // arguments were passed in, so nothing may move.
    char* value = memory[word] + h.offset;
    // No more than the value's own bytes are written: a 3-byte shown text over a 10-byte value is
    // followed by 7 zero bytes.
    const size_t shown = std::min(h.shown.size(), h.size);
    std::memcpy(value, h.shown.data(), shown);
    std::memset(value + shown, 0, h.size - shown);
  }
}

// Edit distance with one row kept: before step j, row[j] is still the value for the previous
// letter of a, and diag the one to its left. Two swapped letters cost 2, as from "chekc" to
// "check".
size_t Levenshtein(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// "\n\nDid you mean this?\n\t<name>\n..." for the visible children close to `typed`, or "".
std::string Suggestions(const Command& cmd, std::string_view typed) {
  const std::string t = AsciiLower(typed);
  std::string out;
  for (Command* c : cmd.AvailableCommands()) {
    std::vector<std::string> names{c->Name()};
    names.insert(names.end(), c->aliases.begin(), c->aliases.end());
    if (std::any_of(names.begin(), names.end(), [&](const std::string& n) {
          const std::string l = AsciiLower(n);
          // Two edits away at most, or the beginning of a name: "comp" finds "completion". An
          // alias may match, but the command's own name is shown.
          return Levenshtein(t, l) <= 2 || l.starts_with(t);
        }))
      out += "\t" + c->Name() + "\n";
  }
  return out.empty() ? out : "\n\nDid you mean this?\n" + out;
}

std::unique_ptr<Command> NewHelpCommand(Command& root) {
  auto cmd = std::make_unique<Command>();
  cmd->use = "help [command]";
  cmd->short_desc = "Help about any command";
  cmd->long_desc = fmt::format(
      "Help provides help for any command in the application.\n"
      "Simply type {} help [path to command] for full details.",
      root.Name());
  // The command named by `path`, or null when a word names no subcommand.
  auto resolve = [](Command& from, const std::vector<std::string>& path) -> Command* {
    // An empty path gives the start itself, so "help" alone shows the root's help.
    Command* c = &from;
    for (const auto& word : path)
      if (!(c = c->FindChild(word))) return nullptr;
    return c;
  };
  cmd->run = [resolve](Command& self, const Context&, const std::vector<std::string>& args) -> Result<> {
    Command& top = self.Root();
    Command* target = resolve(top, args);
    if (!target) {
      std::string words;
      for (const auto& a : args) words += (words.empty() ? "" : " ") + a;
      return self.Out().Write(fmt::format("Unknown help topic {}.\n\n", Quote(words)) + top.UsageText());
    }
    return target->PrintHelp();
  };
  cmd->complete_args = [resolve](Command& self, const std::vector<std::string>& args) {
    std::vector<std::string> names;
    if (Command* c = resolve(self.Root(), args))
      for (Command* child : c->AvailableCommands()) names.push_back(child->Name());
    return names;
  };
  return cmd;
}

}  // namespace

namespace internal {

// Walks the words once, going down the tree at each subcommand name until the first positional;
// those names are dropped and the other words kept in order. With a subcommand "check", the words
// "check a check" leave "a" and "check" from places 1 and 2, since the second "check" comes after
// a positional.
Found FindCommand(Command& root, const std::vector<std::string>& args, std::vector<size_t>* rest_words) {
  Found found{&root, {}, {}};
  auto keep = [&](size_t i) {
    found.rest.push_back(args[i]);
    if (rest_words) rest_words->push_back(i);
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (found.cmd->disable_flag_parsing) {
      // Such a command gets every later word untouched, "--" and names of its children included.
      keep(i);
    } else if (a == "--") {
      // The "--" itself stays in rest but is not a positional.
      for (size_t j = i; j < args.size(); ++j) keep(j);
      found.positionals.insert(found.positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      found.after_dashdash = true;
      break;
    } else if (IsFlagWord(a)) {
      keep(i);
      // The flag's value is kept along with it; otherwise a value that equals a subcommand's name
      // would be taken for the command.
      if (Flag* flag = ConsumesNext(*found.cmd, a)) {
        if (i + 1 < args.size()) {
          keep(++i);
        } else {
          // The last word is a flag whose value is missing; the caller is told which.
          found.value_flag = flag;
        }
      }
    } else if (Command* child = found.positionals.empty() ? found.cmd->FindChild(a) : nullptr) {
      found.cmd = child;
    } else {
      keep(i);
      found.positionals.push_back(a);
    }
  }
  return found;
}

}  // namespace internal

// The first word of use, or all of it if it has no space: "help [command]" gives "help".
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

// The parent owns the child and the child points back, so a command must not move once it has
// children. The reference returned stays valid as more are added, since the vector holds pointers.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

const std::vector<std::unique_ptr<Command>>& Command::Children() const {
  if (!children_added_) {
    children_added_ = true;  // set first: the hook adds through AddCommand
    // Runs at most once, on the first look at the children, which may come from a const method.
    if (add_children_lazily) add_children_lazily(const_cast<Command&>(*this));
  }
  return children_;
}

// The command's own stream, else that of the nearest ancestor with one, else standard output.
OutputStream& Command::Out() {
  static FdOutput stdout_stream(1);
  if (out_) return *out_;
  return parent_ ? parent_->Out() : stdout_stream;
}

OutputStream& Command::Err() {
  static FdOutput stderr_stream(2);
  if (err_) return *err_;
  return parent_ ? parent_->Err() : stderr_stream;
}

Command& Command::Root() { return parent_ ? parent_->Root() : *this; }

std::string Command::CommandPath() const { return parent_ ? parent_->CommandPath() + " " + Name() : Name(); }

std::string Command::UseLine() {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  auto flags = AllFlags();
  bool any_visible = std::any_of(flags.begin(), flags.end(), [](Flag* f) { return !f->hidden; });
  if (any_visible && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::HasName(std::string_view name) const {
  return Name() == name || std::find(aliases.begin(), aliases.end(), name) != aliases.end();
}

// Hidden children are found too, and of two with the same name the one added first wins.
Command* Command::FindChild(std::string_view name) const {
  for (const auto& c : Children())
    if (c->HasName(name)) return c.get();
  return nullptr;
}

bool Command::HasAvailableSubCommands() const {
  const auto& children = Children();
  return std::any_of(children.begin(), children.end(), [](const auto& c) { return !c->hidden; });
}

std::vector<Command*> Command::AvailableCommands() const {
  std::vector<Command*> out;
  for (const auto& c : Children())
    if (!c->hidden) out.push_back(c.get());
  std::sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

std::vector<Flag*> Command::LocalFlags() {
  std::vector<Flag*> out;
  for (FlagSet* set : {&flags_, &persistent_flags_})
    for (const auto& f : set->flags()) out.push_back(f.get());
  return out;
}

// Goes from the parent up to the root, so of two persistent flags with one name the nearer hides
// the farther, and this command's own flags hide both.
std::vector<Flag*> Command::InheritedFlags() {
  std::vector<Flag*> out;
  auto shadowed = [&](const Flag& f) {
    if (flags_.Lookup(f.name) || persistent_flags_.Lookup(f.name)) return true;
    return std::any_of(out.begin(), out.end(), [&](Flag* o) { return o->name == f.name; });
  };
  for (Command* p = parent_; p; p = p->parent_)
    for (const auto& f : p->persistent_flags_.flags())
      if (!shadowed(*f)) out.push_back(f.get());
  return out;
}

std::vector<Flag*> Command::AllFlags() {
  std::vector<Flag*> out = LocalFlags();
  std::vector<Flag*> inherited = InheritedFlags();
  out.insert(out.end(), inherited.begin(), inherited.end());
  return out;
}

// An ancestor's flags count only if persistent; the search goes upward, so the nearest definition
// wins.
Flag* Command::LookupFlag(std::string_view name) {
  if (Flag* f = flags_.Lookup(name)) return f;
  for (Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_flags_.Lookup(name)) return f;
  return nullptr;
}

Flag* Command::LookupShortFlag(char shorthand) {
  if (Flag* f = flags_.LookupShort(shorthand)) return f;
  for (Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_flags_.LookupShort(shorthand)) return f;
  return nullptr;
}

// Each default is added only if its name is not taken, so a help or version defined beforehand
// wins and a second Execute adds nothing twice.
void Command::InitDefaults() {
  if (!LookupFlag("help")) persistent_flags_.Bool(nullptr, "help", 'h', false, "Show usage details for the command.");
  if (!version.empty() && !flags_.Lookup("version"))
    flags_.Bool(nullptr, "version", 0, false, "Show version and build metadata.");
  // Without subcommands there is no help or completion command either, so "help" is a plain
  // argument there.
  if (Children().empty()) return;
  if (!FindChild("help")) AddCommand(NewHelpCommand(*this));
  if (!FindChild("completion")) AddCommand(internal::NewCompletionCommand(Name()));
  if (!FindChild("__complete")) AddCommand(internal::NewCompleteCommand());
}

Result<> Command::Execute(const Context& ctx, const std::vector<std::string>& args) {
  // args is a whole command line, so it is resolved from the root even when called on a
  // subcommand.
  if (parent_) return Root().Execute(ctx, args);
  InitDefaults();

  std::vector<size_t> rest_words;
  internal::Found found = internal::FindCommand(*this, args, &rest_words);
  Command* cmd = found.cmd;
  std::vector<std::string> positionals = std::move(found.rest);
  if (!cmd->disable_flag_parsing) {
    std::optional<Error> flag_error;
    std::vector<internal::ShownValue> secrets;
    positionals = internal::ParseFlags(*cmd, positionals, flag_error, &secrets);
    // Done before flag_error is returned, so values are hidden on a faulty command line too, and
    // before the command runs.
    HideValues(argument_memory_, args, rest_words, secrets);
    // --help wins over every other problem of the command line.
    if (Flag* help = cmd->LookupFlag("help"); help && help->changed && help->value == "true") return cmd->PrintHelp();
    if (flag_error) return Fail(std::move(*flag_error));
    // Unlike help, version is not persistent, so it is answered only when no subcommand was named.
    if (cmd == this)
      if (Flag* v = flags_.Lookup("version"); v && v->changed && v->value == "true") return Out().Write(version);
  }

  // A root with subcommands and no argument rule takes no positional arguments.
  if (cmd == this && !cmd->exact_args && !Children().empty() && !positionals.empty())
    return Fail(fmt::format("unknown command {} for {}{}", Quote(positionals[0]),
                            Quote(CommandPath()), Suggestions(*this, positionals[0])));
  // A command that only groups others shows its help; positionals that get this far are ignored.
  if (!cmd->run) return cmd->PrintHelp();
  if (cmd->exact_args && positionals.size() != *cmd->exact_args)
    return Fail(fmt::format("accepts {} arg(s), received {}", *cmd->exact_args, positionals.size()));
  if (cmd->pre_run)
    if (auto r = cmd->pre_run(*cmd, ctx, positionals); !r) return r;
  return cmd->run(*cmd, ctx, positionals);
}

}  // namespace kelvane::command
