// The root command `kelvane` (built with its real subcommands) and the built binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/man_page.h"
#include "document/message_filter.h"
#include "root/root.h"
#include "testutil/build_paths.h"
#include "testutil/shell.h"

namespace kelvane::root_test {
namespace {

using testutil::HaveProgram;
using testutil::Shell;
using testutil::ShellResult;
using testutil::ShellQuote;
using testutil::WriteTempFile;
using root::NewRoot;
using root::Properties;

// These values go to NewRoot field by field, so the expected texts do not depend on those of the
// real build.
const Properties kProps{"kelvane", "1.2.3", "2024-05-06T07:08:09Z", "01234567-89ab-cdef-0123-456789abcdef"};

// Written out by hand rather than built from kProps, so a change in the layout of VersionText()
// shows. Its last line names the platform, which limits the test that uses it to linux/amd64.
constexpr const char* kVersionText =
    "cli name=kelvane version=1.2.3\n"
    "cli/build time=2024-05-06T07:08:09Z node=01234567-89ab-cdef-0123-456789abcdef\n"
    "cli/runtime os=linux arch=amd64\n";

// What one in-process run left behind. At most one of error and clean_exit is set; both stay empty
// when the command succeeds.
struct Outcome {
  std::optional<std::string> error;
  std::optional<int> clean_exit;
  std::string out, err;
};

// Builds a new command tree for each call, so flags parsed in one run cannot leak into the next.
// The StringOutput objects write into the strings of o, which therefore has to be declared first.
Outcome Execute(const std::vector<std::string>& args) {
  auto root = NewRoot(kProps.Name, kProps.Version, kProps.BuildTime, kProps.BuildNode);
  Outcome o;
  StringOutput out(o.out), err(o.err);
  root->SetOut(&out);
  root->SetErr(&err);
  // A failed result has two meanings: a clean exit carries a status, its text having gone to the
  // outputs already, while any other error carries a message that has not been printed.
  if (auto r = root->Execute(Context{}, args); !r) {
    if (r.error().IsCleanExit()) {
      o.clean_exit = r.error().ExitCode();
    } else {
      o.error = r.error().message();
    }
  }
  return o;
}

TEST(Root, VersionText) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(kProps.VersionText(), kVersionText);
#else
  GTEST_SKIP() << "the expected text names linux/amd64";
#endif
}

TEST(Root, VersionFlagPrintsTheVersionText) {
  Outcome o = Execute({"--version"});
  EXPECT_EQ(o.error, std::nullopt);
  EXPECT_EQ(o.out, kProps.VersionText());
  EXPECT_EQ(o.err, "");
}

TEST(Root, NoCommandIsACleanExitWithTheVersionOnStderr) {
  Outcome o = Execute({});
  EXPECT_EQ(o.clean_exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "kelvane: missing command argument (try --help)\n\n" + kProps.VersionText());
  // Global flags alone still name no command.
  EXPECT_EQ(Execute({"--api-token", "t"}).clean_exit, 1);
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string error;
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ErrorCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class RootErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RootErrorTest, Fails) {
  Outcome o = Execute(GetParam().args);
  EXPECT_EQ(o.error, GetParam().error);
  EXPECT_EQ(o.out + o.err, "");
}

// -v fails because --version has no short form, and process does not take the root's --version.
// bogus resembles no command and gets the plain message, while valdate is one letter short of
// validate and gets a suggestion.
INSTANTIATE_TEST_SUITE_P(Errors, RootErrorTest,
                         ::testing::Values(ErrorCase{{"-v"}, "unknown shorthand flag: 'v' in -v"},
                                           ErrorCase{{"process", "--version"}, "unknown flag: --version"},
                                           ErrorCase{{"process", "extra"}, "accepts 0 arg(s), received 1"},
                                           ErrorCase{{"validate", "a", "b"}, "accepts 0 arg(s), received 2"},
                                           ErrorCase{{"bogus"}, "unknown command \"bogus\" for \"kelvane\""},
                                           ErrorCase{{"valdate"}, "unknown command \"valdate\" for \"kelvane\"\n\n"
                                                                  "Did you mean this?\n\tvalidate\n"}));

TEST(Root, Help) {
  Outcome o = Execute({"--help"});
  EXPECT_EQ(o.error, std::nullopt);
  EXPECT_TRUE(o.out.starts_with(
      "Work with structured data using Kelvane services.\n"
      "\n"
      "Conventions:\n"
      "\n"
      "  Input - read from stdin; alternatively use -i/--in for a local path or web fetch.\n"
      "  Output - written to stdout; alternatively use -o/--out for a local path.\n"
      "\n"
      "Usage:\n"
      "  kelvane [flags]\n"
      "  kelvane [command]\n"))
      << o.out;
  // The newline and two spaces tie a command name to the start of a list line, so the word in
  // running text does not count. The flag lines include their padding, so a shifted column changes
  // them too.
  for (const char* s : {"\n  completion ", "\n  export ", "\n  help ", "\n  process ", "\n  validate ",
                        "      --api-token string   Authentication token or credentials ($KELVANE_API_TOKEN).\n",
                        "  -h, --help               Show usage details for the command.\n",
                        "      --version            Show version and build metadata.\n"})
    EXPECT_NE(o.out.find(s), std::string::npos) << s;
  for (const char* s : {"api-server", "thisisunsafe", "__complete"}) EXPECT_EQ(o.out.find(s), std::string::npos) << s;
}

TEST(Root, SubcommandHelp) {
  Outcome o = Execute({"process", "-h"});
  EXPECT_EQ(o.error, std::nullopt);
  EXPECT_NE(o.out.find("Usage:\n  kelvane process [flags]\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Global Flags:\n      --api-token string"), std::string::npos) << o.out;
  EXPECT_NE(Execute({"convert", "--help"}).out.find("Aliases:\n  export, convert\n"), std::string::npos);
}

// The values that completion offers for kelvane's own flags ("\t" and a description after
// each, ":4" for no file names) and the flags that leave file names to the shell (":0").
TEST(Root, CompletesFlagValues) {
  // Runs __complete with the given words and joins the first column of the output lines:
  // "text\tplain\n:4\n" becomes "text :4 ". The cut is at the tab or the newline, whichever comes
  // first, so a line without a description ends at its own newline.
  auto values = [](std::vector<std::string> words) {
    words.insert(words.begin(), "__complete");
    const std::string out = Execute(words).out;
    std::string names;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      names += out.substr(at, std::min(end, out.find('\t', at)) - at) + " ";
    return names;
  };
  EXPECT_EQ(values({"export", "--out-type", ""}), "jsonld ntriples turtle :4 ");
  // With the value attached by "=", the candidate repeats the whole word, flag included.
  EXPECT_EQ(values({"convert", "--out-type=t"}), "--out-type=turtle :4 ");
  EXPECT_EQ(values({"validate", "--out-type", ""}), "text json :4 ");
  EXPECT_EQ(values({"validate", "--service", ""}), "google-seo-hints yandex-seo-hints :4 ");
  EXPECT_EQ(values({"validate", "--service", "a", "--service", "g"}), "google-seo-hints :4 ");
  EXPECT_EQ(values({"process", "--out-type", ""}), ":4 ") << "process has no --out-type";
  for (const char* cmd : {"process", "export", "validate"}) {
    EXPECT_EQ(values({cmd, "-i", ""}), ":0 ") << cmd;
    EXPECT_EQ(values({cmd, "--out", "x"}), ":0 ") << cmd;
    EXPECT_EQ(values({cmd, "--in-base", ""}), ":4 ") << cmd;
  }
}

// The built program, run as a child process.
struct ProcessRun {
  int status;
  std::string out, err;
};

// args is pasted unquoted, so the shell splits "process extra" into two arguments and the caller
// must quote anything special. stdin is /dev/null, so a command that reads input finds it empty
// instead of waiting.
ProcessRun Binary(const std::string& args) {
  std::string err_file = WriteTempFile("stderr", "");
  ShellResult r = Shell(ShellQuote(testutil::kKelvane) + " " + args + " </dev/null 2>" + ShellQuote(err_file));
  return ProcessRun{r.status, r.out, Shell("cat " + ShellQuote(err_file)).out};
}

TEST(Binary, ExitStatusAndStreams) {
  ProcessRun version = Binary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("cli name=kelvane version=")) << version.out;
  EXPECT_NE(version.out.find("\ncli/runtime os=linux arch=amd64\n"), std::string::npos) << version.out;
  EXPECT_EQ(version.err, "");

  ProcessRun none = Binary("");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(none.err.starts_with("kelvane: missing command argument (try --help)\n\ncli name=kelvane")) << none.err;

  ProcessRun bad = Binary("process extra");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "accepts 0 arg(s), received 1\n");

  ProcessRun help = Binary("help process");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kelvane process [flags]"), std::string::npos);
}

TEST(Binary, BashCompletion) {
  std::string script = WriteTempFile("kelvane.bash", Binary("completion bash").out);
  EXPECT_EQ(Shell("bash -n " + ShellQuote(script)).status, 0);
  // Stands in for an interactive bash: sets the words and the index of the one under the cursor,
  // here the empty word 1, calls the completion function and prints COMPREPLY one entry a line.
  std::string snippet = "source " + ShellQuote(script) + "; COMP_WORDS=(" + ShellQuote(testutil::kKelvane) +
                        " ''); COMP_CWORD=1; __kelvane_complete; printf '%s\\n' \"${COMPREPLY[@]}\"";
  EXPECT_EQ(Shell("bash --norc --noprofile -c " + ShellQuote(snippet)).out,
            "check\ncompletion\nexport\nhelp\nmcp\nprocess\nvalidate\n");
  // bash splits words at "=", so the value being typed is word 4: program 0, validate 1,
  // --out-type 2, = 3.
  snippet = "source " + ShellQuote(script) + "; COMP_WORDS=(" + ShellQuote(testutil::kKelvane) +
            " validate --out-type = ''); COMP_CWORD=4; __kelvane_complete; printf '%s\\n' \"${COMPREPLY[@]}\"";
  EXPECT_EQ(Shell("bash --norc --noprofile -c " + ShellQuote(snippet)).out, "text\njson\n");
}

// The FILTER section of kelvane-validate(1) says what a filter may be: every expression it
// shows compiles, and the comparison it calls a type error is one.
TEST(Root, FilterSectionExpressionsCompile) {
  auto root = NewRoot(kProps.Name, kProps.Version, kProps.BuildTime, kProps.BuildNode);
  command::Command* validate = root->FindChild("validate");
  ASSERT_NE(validate, nullptr);
  auto filter = std::find_if(validate->man_sections.begin(), validate->man_sections.end(),
                             [](const command::ManSection& s) { return s.title == "FILTER"; });
  ASSERT_NE(filter, validate->man_sections.end());
  int expressions = 0;
  for (const command::ManParagraph& p : filter->paragraphs) {
    if (p.tag.empty() || p.tag == "info" || p.tag == "scope") continue;
    auto compiled = document::MessageFilter::Compile(p.tag);
    EXPECT_TRUE(compiled) << p.tag << ": " << compiled.error().message();
    ++expressions;
  }
  // Without a minimum the test would pass with nothing compiled, for example if the section lost
  // its tags.
  EXPECT_GE(expressions, 2);
  EXPECT_TRUE(
      document::MessageFilter::Compile("info.severity == kelvane.api.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR"));
  // Comparing the enum with a string is refused when the filter is compiled, before any message is
  // seen.
  EXPECT_FALSE(document::MessageFilter::Compile("info.severity == \"ERROR\""));
}

// The flags of a command as its --help lists them ("--in", "--api-token", ...), sorted.
std::set<std::string> HelpFlags(const std::string& help) {
  static const std::regex flag_line(R"(^ +(?:-[a-zA-Z], )?(--[a-z][a-z-]*))");
  std::set<std::string> out;
  std::istringstream lines(help);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, flag_line)) out.insert(m[1]);
  return out;
}

// The candidates a completion printed, one a line, without their descriptions.
std::set<std::string> CandidateNames(const std::string& text) {
  std::set<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.insert(line.substr(0, std::min(line.find('\t'), line.find(':'))));
  return out;
}

// Every shell completes "kelvane <command> --" with exactly the flags that the command's help
// lists, for every command with a manual page. fish is given the completions it would have
// generated from kelvane(1), which offer the root's flags everywhere.
TEST(Binary, CompletionOffersTheFlagsOfEachCommand) {
  const std::string program = ShellQuote(testutil::kKelvane);
  const std::string bash = WriteTempFile("kelvane.bash", Binary("completion bash").out);
  const std::string zsh = WriteTempFile("_kelvane", Binary("completion zsh").out);
  const std::string fish = WriteTempFile("kelvane.fish", Binary("completion fish").out);
  // fish calls the program by the name typed: put "kelvane" on the PATH.
  const std::string dir = std::filesystem::path(fish).parent_path();
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::create_directories(dir + "/generated");
  std::filesystem::create_symlink(testutil::kKelvane, dir + "/bin/kelvane");
  // The temporary stream closes at the end of this statement, so the file is complete before fish
  // reads it. It offers --version whatever the subcommand, though process, for one, rejects that
  // flag.
  std::ofstream(dir + "/generated/kelvane.fish") << "complete -c kelvane -l version -d 'Show version'\n";

  // This tree supplies the command paths; the help and the scripts compared below come from the
  // built program.
  auto root = NewRoot(kProps.Name, kProps.Version, kProps.BuildTime, kProps.BuildNode);
  for (command::Command* cmd : command::ManPageCommands(*root)) {
    const std::string path = cmd->CommandPath().substr(root->Name().size());  // " validate", "" for the root
    const std::set<std::string> want = HelpFlags(Binary(path + " --help").out);
    // An empty set would match a completion that offers nothing, so help text that HelpFlags
    // cannot read stops the test here.
    ASSERT_FALSE(want.empty()) << path;
    const std::string words = program + path + " --";
    // The path has one space for each command below the root: "" gives 1 and " validate" gives 2,
    // as in program, validate, --.
    const size_t last = std::count(path.begin(), path.end(), ' ') + 1;  // the index of "--"

    const std::string bash_snippet = "source " + ShellQuote(bash) + "; COMP_WORDS=(" + words +
                                     "); COMP_CWORD=" + std::to_string(last) +
                                     "; __kelvane_complete; printf '%s\\n' \"${COMPREPLY[@]}\"";
    EXPECT_EQ(CandidateNames(Shell("bash --norc --noprofile -c " + ShellQuote(bash_snippet)).out), want)
        << "bash:" << path;
    if (HaveProgram("zsh")) {
      // zsh runs here without its completion system, so compdef becomes a no-op and _describe
      // prints the array named by its last argument. zsh arrays start at 1, hence CURRENT is one
      // more than bash's index.
      const std::string zsh_snippet = "compdef() { :; }; _describe() { print -rl -- \"${(@P)${@[-1]}}\"; }; source " +
                                      ShellQuote(zsh) + "; words=(" + words + "); CURRENT=" + std::to_string(last + 1) +
                                      "; _kelvane";
      EXPECT_EQ(CandidateNames(Shell("zsh -f -c " + ShellQuote(zsh_snippet)).out), want) << "zsh:" << path;
    }
    if (HaveProgram("fish")) {
      // complete -C prints the candidates for a command line. fish_complete_path is cut down to
      // the generated directory, so completions installed on the machine play no part.
      const std::string fish_snippet = "set fish_complete_path " + ShellQuote(dir + "/generated") + "; source " +
                                       ShellQuote(fish) + "; complete -C" + ShellQuote("kelvane" + path + " --");
      const std::string fish_command = "PATH=" + ShellQuote(dir + "/bin") + ":$PATH fish --no-config -c ";
      EXPECT_EQ(CandidateNames(Shell(fish_command + ShellQuote(fish_snippet)).out), want) << "fish:" << path;
    }
  }
}

}  // namespace
}  // namespace kelvane::root_test
