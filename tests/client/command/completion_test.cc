// Completion: the candidates of the hidden __complete command, and the bash, zsh and fish
// scripts run against this test binary acting as the program "app".
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testutil/shell.h"
#include "test_tree.h"

namespace kelvane::command_test {
using namespace ::kelvane::command;  // NOLINT: the tests exercise the whole layer
using testutil::HaveProgram;
using testutil::Shell;
using testutil::ShellQuote;
using testutil::WriteTempFile;
namespace {

std::string CompleteOutput(std::vector<std::string> words) {
  TestTree tree;
  std::string out;
  StringOutput stream(out);
  tree.root->SetOut(&stream);
  words.insert(words.begin(), "__complete");
  EXPECT_TRUE(tree.root->Execute(Context{}, words));
  return out;
}

struct CompleteCase {
  std::vector<std::string> words;  // the last one is the word being completed
  std::string out;
};

void PrintTo(const CompleteCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.words); }

class CompleteTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteTest, Candidates) { EXPECT_EQ(CompleteOutput(GetParam().words), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Candidates, CompleteTest,
    ::testing::Values(
        CompleteCase{{""},
                     "completion\tGenerate the autocompletion script for the specified shell\n"
                     "echo\tPrint the words.\nexport\tExport a document.\ngroup\tA group of commands.\n"
                     "help\tHelp about any command\nprocess\tProcess a document.\n:4\n"},
        CompleteCase{{"e"}, "echo\tPrint the words.\nexport\tExport a document.\n:4\n"},
        // persistent flags before the subcommand, with their values, are stepped over
        CompleteCase{{"--token", "x", "group", ""}, "leaf\tA leaf command.\n:4\n"},
        CompleteCase{{"process", "--c"}, "--canonicalize\tEnable canonicalization.\n:4\n"},
        CompleteCase{{"process", "-"},
                     "--in\tSource document (default stdin).\n-i\tSource document (default stdin).\n"
                     "--out\tOutput target (default stdout).\n-o\tOutput target (default stdout).\n"
                     "--canonicalize\tEnable canonicalization.\n--token\tAuthentication token.\n"
                     "--help\tShow usage details for the command.\n-h\tShow usage details for the command.\n:4\n"},
        // the value of a flag naming a file: the shell completes file names
        CompleteCase{{"process", "-i", ""}, ":0\n"},
        CompleteCase{{"process", "--out", "x"}, ":0\n"},
        CompleteCase{{"process", "--in=x"}, ":0\n"},
        // the known values of a flag, as a separate word or after "="
        CompleteCase{{"export", "--out-type", ""}, "jsonld\tJSON-LD\nntriples\tN-Triples\nturtle\n:4\n"},
        CompleteCase{{"convert", "--out-type", "t"}, "turtle\n:4\n"},
        CompleteCase{{"export", "--out-type", "x"}, ":4\n"},
        CompleteCase{{"export", "--out-type=n"}, "--out-type=ntriples\tN-Triples\n:4\n"},
        // a value the command knows nothing about: neither candidates nor file names
        CompleteCase{{"process", "--token", ""}, ":4\n"},
        CompleteCase{{"process", "--token=a"}, ":4\n"},
        CompleteCase{{"process", "--nosuch=a"}, ":4\n"},
        CompleteCase{{"process", ""}, ":4\n"},
        CompleteCase{{"echo", ""}, ":0\n"},
        CompleteCase{{"help", "gr"}, "group\n:4\n"},
        CompleteCase{{"completion", ""},
                     "bash\tGenerate the autocompletion script for bash\n"
                     "fish\tGenerate the autocompletion script for fish\n"
                     "zsh\tGenerate the autocompletion script for zsh\n:4\n"}));

std::string Script(const std::string& shell) {
  TestTree tree;
  std::string out;
  StringOutput stream(out);
  tree.root->SetOut(&stream);
  EXPECT_TRUE(tree.root->Execute(Context{}, {"completion", shell}));
  return out;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(CompletionScript, UnknownShell) {
  TestTree tree;
  EXPECT_FALSE(CompletionScript(*tree.root, "tcsh"));
}

TEST(CompletionScript, BashSyntax) {
  std::string path = WriteTempFile("app.bash", Script("bash"));
  EXPECT_EQ(Shell("bash -n " + ShellQuote(path)).status, 0);
}

// Completes the command line `words` (the program is this binary) with the bash script and
// returns COMPREPLY, one entry a line, after what the script asked of `compopt` (the shell's
// own file names when it says "compopt -o default").
std::string BashComplete(const std::vector<std::string>& words) {
  static const std::string script = WriteTempFile("app.bash", Script("bash"));
  std::string array = ShellQuote(SelfPath());
  for (const auto& w : words) array += " " + ShellQuote(w);
  std::string snippet = "source " + ShellQuote(script) + "; compopt() { echo \"compopt $*\"; }; COMP_WORDS=(" +
                        array + "); COMP_CWORD=" + std::to_string(words.size()) +
                        "; __app_complete; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return Shell("CLI_TEST_AS_APP=1 bash --norc --noprofile -c " + ShellQuote(snippet)).out;
}

TEST(CompletionScript, BashCompletesSubcommandsAndFlags) {
  EXPECT_EQ(BashComplete({""}), "completion\necho\nexport\ngroup\nhelp\nprocess\n");
  EXPECT_EQ(BashComplete({"pro"}), "process\n");
  EXPECT_EQ(BashComplete({"--token", "t", "group", ""}), "leaf\n");
  EXPECT_EQ(BashComplete({"process", "--ca"}), "--canonicalize\n");
  EXPECT_EQ(BashComplete({"completion", "z"}), "zsh\n");
}

TEST(CompletionScript, BashCompletesValues) {
  EXPECT_EQ(BashComplete({"export", "--out-type", ""}), "jsonld\nntriples\nturtle\n");
  EXPECT_EQ(BashComplete({"export", "--out-type", "n"}), "ntriples\n");
  // bash splits "--out-type=n" into three words and replaces only the text after "="
  EXPECT_EQ(BashComplete({"export", "--out-type", "=", "n"}), "ntriples\n");
  EXPECT_EQ(BashComplete({"export", "--out-type", "="}), "jsonld\nntriples\nturtle\n");
  // file names are left to bash; a value it knows nothing of gets neither
  EXPECT_EQ(BashComplete({"process", "-i", ""}), "compopt -o default\n\n");
  EXPECT_EQ(BashComplete({"process", "--out", "=", ""}), "compopt -o default\n\n");
  EXPECT_EQ(BashComplete({"process", "--token", ""}), "\n");
}

TEST(CompletionScript, ZshSyntax) {
  if (!HaveProgram("zsh")) GTEST_SKIP() << "zsh is not installed";
  std::string path = WriteTempFile("_app", Script("zsh"));
  EXPECT_EQ(Shell("zsh -n " + ShellQuote(path)).status, 0);
}

// Runs the zsh completion function on the command line `words` (the program is this binary)
// outside the completion system: `_describe`, `_files` and `compset` print what they were given.
std::string ZshComplete(const std::vector<std::string>& words) {
  static const std::string script = WriteTempFile("_app", Script("zsh"));
  std::string array = ShellQuote(SelfPath());
  for (const auto& w : words) array += " " + ShellQuote(w);
  std::string snippet = "compdef() { :; }; _describe() { print -rl -- \"${(@P)${@[-1]}}\"; }; "
                        "_files() { print files; }; compset() { print compset \"$@\"; }; source " +
                        ShellQuote(script) + "; words=(" + array + "); CURRENT=" + std::to_string(words.size() + 1) +
                        "; _app";
  return Shell("CLI_TEST_AS_APP=1 zsh -f -c " + ShellQuote(snippet)).out;
}

TEST(CompletionScript, ZshCompletesValues) {
  if (!HaveProgram("zsh")) GTEST_SKIP() << "zsh is not installed";
  EXPECT_EQ(ZshComplete({"pro"}), "process:Process a document.\n");
  EXPECT_EQ(ZshComplete({"export", "--out-type", ""}), "jsonld:JSON-LD\nntriples:N-Triples\nturtle\n");
  EXPECT_EQ(ZshComplete({"export", "--out-type=t"}), "--out-type=turtle\n");
  EXPECT_EQ(ZshComplete({"process", "-o", ""}), "files\n");
  EXPECT_EQ(ZshComplete({"process", "--in=x"}), "compset -P *=\nfiles\n");
  EXPECT_EQ(ZshComplete({"process", "--token", ""}), "");
}

TEST(CompletionScript, FishCompletesSubcommandsAndFlags) {
  if (!HaveProgram("fish")) GTEST_SKIP() << "fish is not installed";
  std::string script = WriteTempFile("app.fish", Script("fish"));
  EXPECT_EQ(Shell("fish --no-config -n " + ShellQuote(script)).status, 0);
  // The script calls the program by the name typed: put "app" on the PATH.
  std::string dir = std::filesystem::path(script).parent_path();
  std::filesystem::create_symlink(SelfPath(), dir + "/app");
  auto complete = [&](const std::string& line) {
    std::string snippet = "source " + ShellQuote(script) + "; complete -C" + ShellQuote(line);
    return Shell("PATH=" + ShellQuote(dir) + ":$PATH CLI_TEST_AS_APP=1 fish --no-config -c " + ShellQuote(snippet)).out;
  };
  EXPECT_EQ(complete("app pro"), "process\tProcess a document.\n");
  EXPECT_EQ(complete("app process --can"), "--canonicalize\tEnable canonicalization.\n");
  EXPECT_EQ(complete("app export --out-type "), "jsonld\tJSON-LD\nntriples\tN-Triples\nturtle\n");
  EXPECT_EQ(complete("app export --out-type=j"), "--out-type=jsonld\tJSON-LD\n");
  EXPECT_EQ(complete("app process --token "), "");
  // file names, also after "--in="
  std::filesystem::create_directory(dir + "/docs");
  std::ofstream(dir + "/docs/page.html") << "x";
  EXPECT_EQ(complete("app process -i " + dir + "/docs/p"), dir + "/docs/page.html\n");
  EXPECT_EQ(complete("app process --in=" + dir + "/docs/p"), "--in=" + dir + "/docs/page.html\n");
}

// fish loads the completions it generated from the manual pages when it finds no file of its
// own for the program (here: the script sourced by hand). app(1) lists the root's --version,
// which those would offer after every command; the script leaves only its own candidates.
TEST(CompletionScript, FishDropsTheCompletionsMadeFromManualPages) {
  if (!HaveProgram("fish")) GTEST_SKIP() << "fish is not installed";
  std::string script = WriteTempFile("app.fish", Script("fish"));
  std::string dir = std::filesystem::path(script).parent_path();
  std::filesystem::create_symlink(SelfPath(), dir + "/app");
  std::filesystem::create_directory(dir + "/generated");
  std::ofstream(dir + "/generated/app.fish") << "complete -c app -l version -d 'Show version and build metadata'\n";
  auto complete = [&](const std::string& line) {
    std::string snippet = "set fish_complete_path " + ShellQuote(dir + "/generated") + "; source " +
                          ShellQuote(script) + "; complete -C" + ShellQuote(line);
    return Shell("PATH=" + ShellQuote(dir) + ":$PATH CLI_TEST_AS_APP=1 fish --no-config -c " + ShellQuote(snippet)).out;
  };
  EXPECT_EQ(complete("app process --v"), "");
  EXPECT_EQ(complete("app --v"), "--version\tShow version and build metadata.\n");
}

}  // namespace
}  // namespace kelvane::command_test
