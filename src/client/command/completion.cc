// Shell completion: the `completion` command with its bash, zsh and fish scripts, and the
// hidden `__complete` command those scripts call to get candidates from the command tree.
#include <fmt/format.h>

#include <cctype>

#include "command/command.h"
#include "command/internal.h"
#include "core/strings.h"

namespace kelvane::command {
namespace {

// Answers shell completion requests and generates the scripts that make them. A script runs the
// program's hidden `__complete` command with the words before the cursor and then the current
// word, even when that is empty. Complete takes off that last word, resolves the others against
// the command tree and prints one candidate per line, followed by a closing ":N" line that carries
// one of these directives. The scripts remove that line and turn to file names only when there is
// no candidate and the directive is 0. The numbers and the line format are therefore shared with
// the script texts and must change together with them.
constexpr int kDirectiveFiles = 0;    // nothing suggested: the shell completes file names
constexpr int kDirectiveNoFiles = 4;  // only the candidates given

// "@NAME@" is the program name, "@FUNC@" the name made fit for a shell function name.
constexpr std::string_view kBashScript = R"(# bash completion for @NAME@
__@FUNC@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        # bash splits "--name=value" at "=" (and a URL at ":"): join the pieces back.
        local i w
        words=()
        for ((i = 0; i <= COMP_CWORD; i++)); do
            w=${COMP_WORDS[i]}
            if ((i > 1)) && [[ $w == [=:]* || ${COMP_WORDS[i-1]} == *[=:] ]]; then
                words[${#words[@]}-1]+=$w
            else
                words+=("$w")
            fi
        done
        cword=$((${#words[@]} - 1))
        cur=${words[cword]}
    fi
    local out directive line prefix=
    out=$("${words[0]}" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return 0
    directive=${out##*:}
    out=${out%:*}
    # bash replaces only what follows the last "=" or ":" of the word.
    [[ $cur == *[=:]* ]] && prefix=${cur%"${cur##*[=:]}"}
    COMPREPLY=()
    while IFS= read -r line; do
        line=${line%%$'\t'*}
        [[ -n $line ]] && COMPREPLY+=("${line#"$prefix"}")
    done <<<"$out"
    if [[ ${#COMPREPLY[@]} -eq 0 && $directive == 0 ]]; then
        compopt -o default 2>/dev/null
    fi
    return 0
}
complete -F __@FUNC@_complete @NAME@
)";

// `_describe` splits each entry at its first unescaped colon, so colons in a name are escaped
// before the description is joined on. The `(@)` inside quotes keeps empty words as separate
// arguments. The closing `funcstack` test covers loading through fpath, where the first completion
// runs the file's body itself and must still give an answer; when the file is sourced, `compdef`
// alone registers the function.
constexpr std::string_view kZshScript = R"(#compdef @NAME@
compdef _@FUNC@ @NAME@

# zsh completion for @NAME@
_@FUNC@() {
    local -a completions
    local out directive line name desc
    out=$("${words[1]}" __complete "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null) || return 1
    directive=${out##*:}
    out=${out%:*}
    for line in "${(@f)out}"; do
        [[ -z $line ]] && continue
        name=${line%%$'\t'*}
        name=${name//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            desc=${line#*$'\t'}
            completions+=("$name:$desc")
        else
            completions+=("$name")
        fi
    done
    if (( ${#completions} )); then
        _describe -t values '@NAME@' completions
    elif [[ $directive == 0 ]]; then
        # the file name after "--name=" is completed on its own
        [[ ${words[CURRENT]} == -*=* ]] && compset -P '*='
        _files
    fi
}

if [[ "$funcstack[1]" == "_@FUNC@" ]]; then
    _@FUNC@ "$@"
fi
)";

// Fish splits the output into a list of lines, so the directive is the last element. Candidates
// are printed unchanged because fish itself reads "name, tab, description". The final `-f` turns
// off fish's own file completion, which is why the function calls `__fish_complete_path` for
// directive 0. Quoting "$cur" keeps an empty current word as an argument.
constexpr std::string_view kFishScript = R"(# fish completion for @NAME@
# fish also loads the completions it made from the manual pages (fish_update_completions)
# when it finds no file of its own for @NAME@ (this script sourced by hand, or installed where
# this fish does not look), and those offer the flags of @NAME@(1) after every command. Have
# fish load them now, then erase every completion of @NAME@ before adding this one.
complete -C '@NAME@ -' >/dev/null
complete -c @NAME@ -e
function __@FUNC@_complete
    set -l args (commandline -opc)
    set -l prog $args[1]
    set -e args[1]
    set -l cur (commandline -ct)
    set -l out ($prog __complete $args "$cur" 2>/dev/null)
    test (count $out) -gt 0; or return
    set -l directive (string replace ':' '' -- $out[-1])
    set -e out[-1]
    if test (count $out) -gt 0
        printf '%s\n' $out
    else if test "$directive" = 0
        # the file name after "--name=" is completed on its own
        set -l prefix (string match -r -- '^-[^=]*=' $cur)
        if test -n "$prefix"
            for path in (__fish_complete_path (string sub -s (math (string length -- $prefix) + 1) -- $cur))
                printf '%s%s\n' $prefix $path
            end
        else
            __fish_complete_path "$cur"
        end
    end
end
complete -c @NAME@ -f -a '(__@FUNC@_complete)'
)";

// The placeholders of the scripts above: the program's name, and the same name made fit for a
// shell function name (every byte but letters and digits turned into "_").
constexpr std::string_view kNamePlaceholder = "@NAME@";
constexpr std::string_view kFuncPlaceholder = "@FUNC@";

// Copies the script in a single pass, so inserted text is not scanned for placeholders again. For
// the name "my-app", "__@FUNC@_complete" becomes "__my_app_complete" while "@NAME@" stays
// "my-app".
std::string Fill(std::string_view script, const std::string& name) {
  std::string func;
  // The cast matters for bytes above 127: passing a negative char to isalnum is undefined.
  for (char c : name) func += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  std::string out;
  for (size_t i = 0; i < script.size();) {
    if (script.substr(i).starts_with(kNamePlaceholder)) {
      out += name;
      i += kNamePlaceholder.size();
    } else if (script.substr(i).starts_with(kFuncPlaceholder)) {
      out += func;
      i += kFuncPlaceholder.size();
    } else {
      out += script[i++];
    }
  }
  return out;
}

// A newline inside a description would be read by the scripts as a further candidate. Without a
// newline, find gives npos and the whole text is kept.
std::string FirstLine(std::string_view s) { return std::string(s.substr(0, s.find('\n'))); }

// The flag named by the flag word `word` ("--name" or "-n"), or null.
Flag* FlagOfWord(Command& cmd, std::string_view word) {
  if (word.starts_with("--")) return cmd.LookupFlag(word.substr(2));
  // Only a single shorthand is resolved: "-o" is looked up, but a run such as "-ab" gives null and
  // so offers no values.
  return word.size() == 2 ? cmd.LookupShortFlag(word[1]) : nullptr;
}

// Candidates for the last word of `args` given the words before it.
Result<> Complete(Command& root, std::vector<std::string> args, OutputStream& out) {
  // Copied before pop_back destroys the word. With no words at all the partial word is empty, and
  // every name matches it.
  const std::string partial = args.empty() ? "" : args.back();
  if (!args.empty()) args.pop_back();

  auto [cmd, rest, positionals, after_dashdash, value_flag] = internal::FindCommand(root, args);
  const bool positional_seen = !positionals.empty();

  std::vector<std::pair<std::string, std::string>> candidates;
  // The match is case-sensitive and covers the whole word, including any "--name=" part. For the
  // partial word "--format=j", the value "json" must be offered as "--format=json" to pass.
  auto offer = [&](std::string name, std::string desc) {
    if (name.starts_with(partial)) candidates.emplace_back(std::move(name), FirstLine(desc));
  };
  // The value of `flag`, typed after `prefix` ("" for a separate word, "--name=" otherwise):
  // its known values, else the shell's file names when the flag names a file, else nothing.
  auto offer_values = [&](const Flag& flag, const std::string& prefix) {
    for (const FlagValue& v : flag.completion_values) offer(prefix + v.name, v.description);
    // A flag with known values returns the no-files directive even when none of them matches the
    // partial word, so a mistyped value doesn't bring up file names.
    return flag.completion_values.empty() && flag.completes_files ? kDirectiveFiles : kDirectiveNoFiles;
  };
  int directive = kDirectiveNoFiles;
  // Tested first because a word in a flag's value position is a value even when it starts with
  // "-".
  if (value_flag) {
    directive = offer_values(*value_flag, "");
  } else if (!after_dashdash && partial.starts_with("-")) {
    // For "--output=ab", eq is 8: "--output" is looked up and "--output=" becomes the prefix of
    // each value. An unknown flag leaves no candidates and the no-files directive.
    if (size_t eq = partial.find('='); eq != std::string::npos) {
      if (Flag* f = FlagOfWord(*cmd, std::string_view(partial).substr(0, eq)))
        directive = offer_values(*f, partial.substr(0, eq + 1));
    } else {
      for (Flag* f : cmd->AllFlags()) {
        if (f->hidden) continue;
        offer("--" + f->name, f->usage);
        // The prefix test in offer picks the forms: "-" brings up both long names and shorthands,
        // "--" only long names.
        if (f->shorthand) offer(std::string{'-', f->shorthand}, f->usage);
      }
    }
  } else {
    // A subcommand can only be named by the first positional word, and not after "--".
    if (!positional_seen && !after_dashdash)
      for (Command* child : cmd->AvailableCommands()) offer(child->Name(), child->short_desc);
    // The callback gets the positional words before the cursor, not the partial one; offer does
    // the filtering, so it may return its full list.
    if (cmd->complete_args)
      for (auto& name : cmd->complete_args(*cmd, positionals)) offer(std::move(name), "");
    // File names are left to a command without children, completer or fixed argument count.
    // `exact_args` is an optional, so this tests whether it is set: a count of 0 also rules out
    // file names.
    if (cmd->Commands().empty() && !cmd->complete_args && !cmd->exact_args) directive = kDirectiveFiles;
  }

  std::string text;
  for (const auto& [name, desc] : candidates) text += desc.empty() ? name + "\n" : name + "\t" + desc + "\n";
  // Written even when there are no candidates, giving just ":4" or ":0". The bash and zsh scripts
  // cut at the last colon, so colons within candidates survive.
  text += fmt::format(":{}\n", directive);
  return out.Write(text);
}

std::unique_ptr<Command> NewShellCommand(std::string shell, std::string long_desc) {
  auto cmd = std::make_unique<Command>();
  cmd->use = shell;
  cmd->short_desc = "Generate the autocompletion script for " + shell;
  cmd->long_desc = std::move(long_desc);
  cmd->exact_args = 0;
  // The lambda outlives this call, so it holds its own copy of `shell`. The script is built when
  // the command runs, from the root's name at that time.
  cmd->run = [shell](Command& self, const Context&, const std::vector<std::string>&) -> Result<> {
    auto script = CompletionScript(self.Root(), shell);
    if (!script) return std::unexpected(script.error());
    return self.Out().Write(*script);
  };
  return cmd;
}

}  // namespace

Result<std::string> CompletionScript(Command& root, std::string_view shell) {
  if (shell == "bash") return Fill(kBashScript, root.Name());
  if (shell == "zsh") return Fill(kZshScript, root.Name());
  if (shell == "fish") return Fill(kFishScript, root.Name());
  return Fail(fmt::format("unsupported shell: {}", Quote(shell)));
}

namespace internal {

std::unique_ptr<Command> NewCompleteCommand() {
  auto cmd = std::make_unique<Command>();
  cmd->use = "__complete [command-line]";
  cmd->short_desc = "Print completion candidates for the words of a command line";
  cmd->hidden = true;
  // The words belong to the command line being completed. Parsed here, a "--format" among them
  // would be taken as a flag of `__complete` itself.
  cmd->disable_flag_parsing = true;
  cmd->run = [](Command& self, const Context&, const std::vector<std::string>& args) {
    // The search starts at the root, since the words name a command from there. Complete takes its
    // own copy of `args`, which it shortens.
    return Complete(self.Root(), args, self.Out());
  };
  return cmd;
}

std::unique_ptr<Command> NewCompletionCommand(const std::string& program) {
  auto cmd = std::make_unique<Command>();
  cmd->use = "completion";
  cmd->short_desc = "Generate the autocompletion script for the specified shell";
  cmd->long_desc = fmt::format(
      "Generate the autocompletion script for {0} for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.",
      program);
  cmd->AddCommand(NewShellCommand("bash", fmt::format(
                                              "Generate the autocompletion script for the bash shell.\n\n"
                                              "To load completions in your current shell session:\n\n"
                                              "\tsource <({0} completion bash)\n\n"
                                              "To load completions for every new session, execute once:\n\n"
                                              "\t{0} completion bash > /etc/bash_completion.d/{0}",
                                              program)));
  // The doubled braces are fmt's escape: "${{fpath[1]}}" prints as "${fpath[1]}", while {0} is the
  // program name.
  cmd->AddCommand(NewShellCommand("zsh", fmt::format(
                                             "Generate the autocompletion script for the zsh shell.\n\n"
                                             "To load completions in your current shell session:\n\n"
                                             "\tsource <({0} completion zsh)\n\n"
                                             "To load completions for every new session, execute once:\n\n"
                                             "\t{0} completion zsh > \"${{fpath[1]}}/_{0}\"",
                                             program)));
  cmd->AddCommand(NewShellCommand("fish", fmt::format(
                                              "Generate the autocompletion script for the fish shell.\n\n"
                                              "To load completions in your current shell session:\n\n"
                                              "\t{0} completion fish | source\n\n"
                                              "To load completions for every new session, execute once:\n\n"
                                              "\t{0} completion fish > ~/.config/fish/completions/{0}.fish",
                                              program)));
  return cmd;
}

}  // namespace internal
}  // namespace kelvane::command
