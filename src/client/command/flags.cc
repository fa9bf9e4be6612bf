// Flag sets and the parsing of flag words.
#include <charconv>

#include <fmt/format.h>

#include "command/command.h"
#include "command/internal.h"
#include "core/strings.h"

namespace kelvane::command {
namespace {

// "-i, --in" or "--in", as flag errors name the flag.
std::string FlagDisplay(const Flag& f) {
  if (f.shorthand) return fmt::format("-{}, --{}", f.shorthand, f.name);
  return "--" + f.name;
}

// Walks the words once, setting flags through `cmd_` and collecting the rest as positionals. An
// error doesn't stop the walk: only the first is kept, while later flags are still set and their
// values still recorded in `hidden_`. An object serves one Run, which moves the positionals out.
class Parser {
 public:
  Parser(Command& cmd, std::optional<Error>& error, std::vector<internal::ShownValue>* hidden)
      : cmd_(cmd), error_(error), hidden_(hidden) {}

  std::vector<std::string> Run(const std::vector<std::string>& args) {
    args_ = &args;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Ends flag parsing and is itself dropped: "a -- -b" gives the positionals "a" and "-b".
      if (a == "--") {
        positionals_.insert(positionals_.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        break;
      }
      if (!internal::IsFlagWord(a)) {
        positionals_.push_back(a);
      } else if (a[1] == '-') {
        // Long and Short return the index of the last word they used, and the loop's increment
        // then steps past it.
        i = Long(args, i);
      } else {
        i = Short(args, i);
      }
    }
    return std::move(positionals_);
  }

 private:
  // "--name", "--name=value", "--name value"; returns the index of the last word used.
  size_t Long(const std::vector<std::string>& args, size_t i) {
    // Must stay a view into the word itself, since Set works out the value's offset from its
    // address.
    std::string_view body = std::string_view(args[i]).substr(2);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    Flag* f = cmd_.LookupFlag(name);
    if (!f) {
      // Only this word is skipped. Whether an unknown flag takes a value can't be known, so the
      // next word is parsed on its own.
      Note(fmt::format("unknown flag: --{}", name));
      return i;
    }
    // Tested first so that "--name=" sets an empty value and a boolean can be given as
    // "--name=false".
    if (eq != std::string_view::npos) {
      Set(*f, body.substr(eq + 1), i);
    } else if (f->no_opt_default) {
      // The next word is left alone, so "--verbose false" sets true and keeps "false" as a
      // positional. No word index is passed because this value isn't part of the arguments.
      Set(*f, *f->no_opt_default);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, even "--" or another flag.
      ++i;
      Set(*f, args[i], i);
    } else {
      Note(fmt::format("flag needs an argument: --{}", name));
    }
    return i;
  }

  // "-x", "-xvalue", "-x=value", "-x value" and runs of value-less shorthands ("-ab").
  size_t Short(const std::vector<std::string>& args, size_t i) {
    std::string_view word = args[i];
    std::string_view chars = word.substr(1);
    // With a boolean v and a string o, "-vofile" sets v to true, then gives "file" to o and
    // returns.
    for (size_t j = 0; j < chars.size(); ++j) {
      char c = chars[j];
      Flag* f = cmd_.LookupShortFlag(c);
      if (!f) {
        Note(fmt::format("unknown shorthand flag: '{}' in {}", c, word));
        return i;
      }
      std::string_view rest = chars.substr(j + 1);
      // Comes before the no_opt_default test, so "-v=false" reaches a boolean as "false" instead
      // of reading "=" as a shorthand.
      if (!rest.empty() && rest[0] == '=') {
        Set(*f, rest.substr(1), i);
        return i;
      }
      if (f->no_opt_default) {
        Set(*f, *f->no_opt_default);
        continue;
      }
      if (!rest.empty()) {
        Set(*f, rest, i);
      } else if (i + 1 < args.size()) {
        ++i;
        Set(*f, args[i], i);
      } else {
        Note(fmt::format("flag needs an argument: '{}' in {}", c, word));
      }
      return i;
    }
    return i;
  }

  // Sets `value`, which is a part of word `word` of the arguments (npos: of none).
  void Set(Flag& f, std::string_view value, size_t word = std::string::npos) {
    if (hidden_ && f.shown_as && word != std::string::npos) {
      std::string shown = f.shown_as(value);
      // Valid only while `value` points into that word. For "--token=abc" the offset is 8 and the
      // length 3; for a separate word "abc" the offset is 0. This is recorded before the setter
      // runs, so a rejected value is covered too.
      const auto offset = static_cast<size_t>(value.data() - (*args_)[word].data());
      if (shown != value) hidden_->push_back({word, offset, value.size(), std::move(shown)});
    }
    if (f.set) {
      if (auto r = f.set(value); !r) {
        Note(fmt::format("invalid argument {} for {} flag: {}", Quote(value), Quote(FlagDisplay(f)),
                         r.error().message()));
        return;
      }
    } else {
      f.value = value;
    }
    // Must come after the setter: StringArray's setter reads `changed` to recognise the first
    // occurrence. A rejected value leaves it false.
    f.changed = true;
  }

  void Note(std::string message) {
    if (!error_) error_.emplace(std::move(message));
  }

  Command& cmd_;
  std::optional<Error>& error_;
  std::vector<internal::ShownValue>* hidden_;
  const std::vector<std::string>* args_ = nullptr;
  std::vector<std::string> positionals_;
};

}  // namespace

std::string_view Flag::TypeName() const {
  switch (kind) {
    case Kind::kString:
      return "string";
    case Kind::kStringArray:
      return "stringArray";
    case Kind::kInt:
      return "int";
    case Kind::kBool:
      break;
  }
  return "";
}

// Each flag has its own heap allocation, so the returned reference and the pointers held by
// setters stay valid when the vector grows.
Flag& FlagSet::Add(std::unique_ptr<Flag> flag) {
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::String(std::string* target, std::string name, char shorthand, std::string def, std::string usage) {
  auto f = std::make_unique<Flag>();
  Flag* raw = f.get();
  f->kind = Flag::Kind::kString;
  f->name = std::move(name);
  f->shorthand = shorthand;
  f->usage = std::move(usage);
  f->default_text = def;
  f->value = def;
  // The default overwrites the target at registration. The setter keeps the raw pointer, so the
  // target must outlive its use.
  if (target) *target = def;
  f->set = [raw, target](std::string_view v) -> Result<> {
    raw->value = v;
    if (target) *target = v;
    return {};
  };
  return Add(std::move(f));
}

Flag& FlagSet::Bool(bool* target, std::string name, char shorthand, bool def, std::string usage) {
  auto f = std::make_unique<Flag>();
  Flag* raw = f.get();
  f->kind = Flag::Kind::kBool;
  f->name = std::move(name);
  f->shorthand = shorthand;
  f->usage = std::move(usage);
  f->default_text = def ? "true" : "";
  f->value = def ? "true" : "false";
  f->no_opt_default = "true";
  if (target) *target = def;
  f->set = [raw, target](std::string_view v) -> Result<> {
    // Parsed before anything is stored, so a bad value leaves both the flag and the target
    // unchanged.
    auto b = ParseBool(v);
    if (!b) return Fail("invalid boolean value");
    raw->value = *b ? "true" : "false";
    if (target) *target = *b;
    return {};
  };
  return Add(std::move(f));
}

Flag& FlagSet::Int(int64_t* target, std::string name, char shorthand, int64_t def, std::string usage) {
  auto f = std::make_unique<Flag>();
  Flag* raw = f.get();
  f->kind = Flag::Kind::kInt;
  f->name = std::move(name);
  f->shorthand = shorthand;
  f->usage = std::move(usage);
  f->default_text = std::to_string(def);
  f->value = f->default_text;
  if (target) *target = def;
  f->set = [raw, target](std::string_view v) -> Result<> {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The end check rejects trailing text such as "12x", and `ec` reports overflow. The flag keeps
    // the text as typed: "007" stores "007" but sets the target to 7.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return Fail("invalid integer value");
    raw->value = v;
    if (target) *target = n;
    return {};
  };
  return Add(std::move(f));
}

Flag& FlagSet::StringArray(std::vector<std::string>* target, std::string name, char shorthand, std::string usage) {
  auto f = std::make_unique<Flag>();
  Flag* raw = f.get();
  f->kind = Flag::Kind::kStringArray;
  f->name = std::move(name);
  f->shorthand = shorthand;
  f->usage = std::move(usage);
  f->set = [raw, target](std::string_view v) -> Result<> {
    // The first occurrence replaces whatever the target held before parsing.
    if (target && !raw->changed) target->clear();
    // Holds only the latest occurrence; the full list exists only in the target.
    raw->value = v;
    if (target) target->emplace_back(v);
    return {};
  };
  return Add(std::move(f));
}

Flag* FlagSet::Lookup(std::string_view name) {
  for (auto& f : flags_)
    if (f->name == name) return f.get();
  return nullptr;
}

Flag* FlagSet::LookupShort(char shorthand) {
  // Zero marks a flag without a shorthand, so without this test a zero would match the first such
  // flag.
  if (!shorthand) return nullptr;
  for (auto& f : flags_)
    if (f->shorthand == shorthand) return f.get();
  return nullptr;
}

namespace internal {

// A lone "-" and an empty word are positionals, but "-5" counts as a flag word.
bool IsFlagWord(std::string_view word) { return word.size() > 1 && word[0] == '-' && word != "--"; }

// Predicts, without setting anything, whether the parser would take the following word as a value,
// so its rules must match Long and Short. With a boolean v and a string o, "-vo" returns o, while
// "-vofile" and "-o=x" return null. `word` must be a flag word.
Flag* ConsumesNext(Command& cmd, std::string_view word) {
  if (word.starts_with("--")) {
    if (word.find('=') != std::string_view::npos) return nullptr;
    Flag* f = cmd.LookupFlag(word.substr(2));
    return f && !f->TakesNoValue() ? f : nullptr;
  }
  std::string_view chars = word.substr(1);
  for (size_t j = 0; j < chars.size(); ++j) {
    Flag* f = cmd.LookupShortFlag(chars[j]);
    if (!f) return nullptr;
    if (j + 1 < chars.size() && chars[j + 1] == '=') return nullptr;
    if (!f->TakesNoValue()) return j + 1 == chars.size() ? f : nullptr;
  }
  return nullptr;
}

// `hidden` is appended to, and null turns the recording off. An error already in `error` is kept.
std::vector<std::string> ParseFlags(Command& cmd, const std::vector<std::string>& args, std::optional<Error>& error,
                                    std::vector<ShownValue>* hidden) {
  return Parser(cmd, error, hidden).Run(args);
}


}  // namespace internal
}  // namespace kelvane::command
