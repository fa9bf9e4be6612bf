// The command layer on a small tree shaped like kelvane's (test_tree.cc).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_tree.h"

namespace kelvane::command_test {
using namespace ::kelvane::command;  // NOLINT: the tests exercise the whole layer
namespace {

// What one command line left behind. An empty ran means that no command of the tree recorded a
// run.
struct Outcome {
  std::optional<std::string> error;  // the returned error's text; nullopt on success
  std::string out, err, ran;
};

// Builds a fresh tree for each call, so flag values and the record of what ran cannot carry over
// from one command line to the next. Both streams are captured apart, and ran is copied out
// because the tree ends with the call.
Outcome Invoke(const std::vector<std::string>& args) {
  TestTree tree;
  Outcome o;
  StringOutput out(o.out), err(o.err);
  tree.root->SetOut(&out);
  tree.root->SetErr(&err);
  auto r = tree.root->Execute(Context{}, args);
  if (!r) o.error = r.error().message();
  o.ran = tree.ran;
  return o;
}

// What process records when no flag changes anything: capture starts as true, the other boolean as
// false, and the strings and the list are empty.
constexpr const char* kProcessDefaults = "process in= out= params=[] capture=true canonicalize=false token= unsafe=";

// A case expects either a run or an error: where error is set, ran is empty, which also proves
// that nothing ran before the failure was found.
struct RunCase {
  std::vector<std::string> args;
  std::string ran;  // what ran; empty: nothing
  std::string error = "";  // expected error text; empty: success
};

// gtest finds this by the type's namespace and prints the arguments as the parameter of a failing
// case, instead of the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class RunTest : public ::testing::TestWithParam<RunCase> {};

// Both fields are compared for every case, so a command that ran and then failed would show up as
// well.
TEST_P(RunTest, RunsOrFails) {
  const RunCase& c = GetParam();
  Outcome o = Invoke(c.args);
  EXPECT_EQ(o.error.value_or(""), c.error);
  EXPECT_EQ(o.ran, c.ran);
  // The error travels in the returned result, and printing it is left to the caller.
  if (!c.error.empty()) {
    EXPECT_EQ(o.out + o.err, "") << "a failure prints nothing itself";
  }
}

// With no words the root itself runs. A bare --unsafe takes the value 1, while --unsafe=true keeps
// the text given. In "--canonicalize false" the second word stays positional, hence the argument
// count error. "conv" is a prefix of the alias convert, yet the suggestion names the command,
// export; "secre" is one letter short of secret but gets no suggestion, since that command is
// hidden. An empty --out-type ends up as jsonld, the same as leaving the flag out.
INSTANTIATE_TEST_SUITE_P(
    Parsing, RunTest,
    ::testing::Values(
        RunCase{{}, "root"},
        RunCase{{"process"}, kProcessDefaults},
        // persistent flags before and after the subcommand name
        RunCase{{"--token", "x", "process"}, "process in= out= params=[] capture=true canonicalize=false token=x unsafe="},
        RunCase{{"process", "--token", "x"}, "process in= out= params=[] capture=true canonicalize=false token=x unsafe="},
        RunCase{{"--token=x", "group", "leaf"}, "leaf token=x"},
        RunCase{{"group", "leaf", "--token", "y"}, "leaf token=y"},
        // long and short value forms
        RunCase{{"process", "--in=a.html", "-o", "b"}, "process in=a.html out=b params=[] capture=true canonicalize=false token= unsafe="},
        RunCase{{"process", "-ia.html", "-o=b"}, "process in=a.html out=b params=[] capture=true canonicalize=false token= unsafe="},
        RunCase{{"process", "-i", "-"}, "process in=- out= params=[] capture=true canonicalize=false token= unsafe="},
        // "--in=" is an empty value and leaves the next word alone
        RunCase{{"process", "--in="}, kProcessDefaults},
        RunCase{{"process", "--in=", "word"}, "", "accepts 0 arg(s), received 1"},
        // a string flag given twice takes the last value
        RunCase{{"process", "-i", "a", "--in", "b"}, "process in=b out= params=[] capture=true canonicalize=false token= unsafe="},
        // booleans: bare is true, =false/=true accepted, a bare one never takes the next word
        RunCase{{"process", "--canonicalize"}, "process in= out= params=[] capture=true canonicalize=true token= unsafe="},
        RunCase{{"process", "--canonicalize=true", "--capture-offsets=false"}, "process in= out= params=[] capture=false canonicalize=true token= unsafe="},
        RunCase{{"process", "--canonicalize", "false"}, "", "accepts 0 arg(s), received 1"},
        RunCase{{"process", "--canonicalize=maybe"}, "", "invalid argument \"maybe\" for \"--canonicalize\" flag: invalid boolean value"},
        // a flag with a no-option default consumes like a boolean
        RunCase{{"--unsafe", "process"}, "process in= out= params=[] capture=true canonicalize=false token= unsafe=1"},
        RunCase{{"process", "--unsafe=true"}, "process in= out= params=[] capture=true canonicalize=false token= unsafe=true"},
        // string arrays: repeatable, each value whole
        RunCase{{"process", "--in-param-io", "a=1,b=2", "--in-param-io=c=3"}, "process in= out= params=[a=1,b=2|c=3] capture=true canonicalize=false token= unsafe="},
        // "--" ends the flags
        RunCase{{"echo", "--", "-x", "--token", "y"}, "echo -x,--token,y"},
        RunCase{{"echo", "a", "--token", "t", "b"}, "echo a,b"},
        // unknown flags
        RunCase{{"process", "--x"}, "", "unknown flag: --x"},
        RunCase{{"-v"}, "", "unknown shorthand flag: 'v' in -v"},
        RunCase{{"process", "--version"}, "", "unknown flag: --version"},
        RunCase{{"process", "-i"}, "", "flag needs an argument: 'i' in -i"},
        RunCase{{"process", "--in"}, "", "flag needs an argument: --in"},
        // unknown commands, with suggestions by distance or prefix
        RunCase{{"proces"}, "", "unknown command \"proces\" for \"app\"\n\nDid you mean this?\n\tprocess\n"},
        RunCase{{"conv"}, "", "unknown command \"conv\" for \"app\"\n\nDid you mean this?\n\texport\n"},
        RunCase{{"bogus"}, "", "unknown command \"bogus\" for \"app\""},
        RunCase{{"secre"}, "", "unknown command \"secre\" for \"app\""},
        // positional argument count
        RunCase{{"process", "extra"}, "", "accepts 0 arg(s), received 1"},
        RunCase{{"export", "a", "b"}, "", "accepts 0 arg(s), received 2"},
        // aliases, pre-run
        RunCase{{"convert"}, "export out-type=jsonld"},
        RunCase{{"export", "--out-type="}, "export out-type=jsonld"},
        RunCase{{"export", "--out-type", "turtle"}, "export out-type=turtle"},
        // hidden commands run when named
        RunCase{{"secret"}, "secret"}));

// Both lists hold plain substrings of standard output, so a case pins down the parts it cares
// about and not the whole layout.
struct HelpCase {
  std::vector<std::string> args;
  std::vector<std::string> has;   // substrings of standard output
  std::vector<std::string> lacks;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// Asking for help is a success: it returns no error, writes to standard output and leaves standard
// error empty, even when other words on the line are wrong.
TEST_P(HelpTest, PrintsHelpAndRunsNothing) {
  const HelpCase& c = GetParam();
  Outcome o = Invoke(c.args);
  EXPECT_EQ(o.error, std::nullopt);
  EXPECT_EQ(o.ran, "");
  EXPECT_EQ(o.err, "");
  for (const auto& s : c.has) EXPECT_NE(o.out.find(s), std::string::npos) << s << " in:\n" << o.out;
  for (const auto& s : c.lacks) EXPECT_EQ(o.out.find(s), std::string::npos) << s << " in:\n" << o.out;
}

// An unknown word after help or after a group still prints help and succeeds, whereas the same
// word directly after the root is an error in RunTest. The flags named in the lacks lists are
// hidden from help but can still be parsed, as the cases of RunTest show.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpTest,
    ::testing::Values(
        HelpCase{{"--help"}, {"App works with documents.", "\n  process     Process a document.\n", "\n  help        Help about any command\n", "completion"}, {"secret", "unsafe"}},
        HelpCase{{"-h", "process"}, {"Usage:\n  app process [flags]\n"}, {}},
        HelpCase{{"process", "-h"}, {"Usage:\n  app process [flags]\n", "  -i, --in string      Source document (default stdin).\n"}, {"in-param-io", "capture-offsets"}},
        // --help wins over a bad flag, a bad argument count, an unknown command
        HelpCase{{"process", "--bogus", "extra", "--help"}, {"app process [flags]"}, {}},
        HelpCase{{"bogus", "-h"}, {"app [command]"}, {}},
        HelpCase{{"help"}, {"App works with documents.", "Use \"app [command] --help\""}, {}},
        HelpCase{{"help", "process"}, {"app process [flags]"}, {}},
        HelpCase{{"help", "group", "leaf"}, {"app group leaf [flags]"}, {}},
        HelpCase{{"help", "bogus"}, {"Unknown help topic \"bogus\".", "Usage:"}, {}},
        // a group prints its help, also with an unknown word
        HelpCase{{"group"}, {"Usage:\n  app group [command]\n", "  leaf        A leaf command."}, {"[flags]"}},
        HelpCase{{"group", "bogus"}, {"app group [command]"}, {}},
        HelpCase{{"completion"}, {"bash", "zsh", "fish"}, {}},
        HelpCase{{"convert", "--help"}, {"Aliases:\n  export, convert\n"}, {}}));

// The one test that compares a whole help text, spaces included. Descriptions start three spaces
// after the longest entry: "--canonicalize" has 14 characters, so "--in string" with 11 is
// followed by six. A flag without a shorthand is indented to keep the long names in line. The
// hidden flags are missing, and so are defaults that are empty or false.
TEST(HelpText, Layout) {
  Outcome o = Invoke({"process", "--help"});
  EXPECT_EQ(o.out,
            "Process a document.\n"
            "\n"
            "Usage:\n"
            "  app process [flags]\n"
            "\n"
            "Examples:\n"
            "  # Process a file.\n"
            "  app process -i index.html\n"
            "\n"
            "Flags:\n"
            "      --canonicalize   Enable canonicalization.\n"
            "  -i, --in string      Source document (default stdin).\n"
            "  -o, --out string     Output target (default stdout).\n"
            "\n"
            "Global Flags:\n"
            "  -h, --help           Show usage details for the command.\n"
            "      --token string   Authentication token.\n");
}

// Adds flags to the root and asks for its help text directly, without executing a command line. A
// string default is shown in quotes and a boolean one bare; the zero given as shorthand leaves
// just the long name.
TEST(HelpText, ShowsNonEmptyDefaults) {
  TestTree tree;
  tree.root->Flags().String(nullptr, "server", 0, "https://x.example", "Server.");
  tree.root->Flags().Bool(nullptr, "color", 0, true, "Colour.");
  std::string help = tree.root->HelpText();
  EXPECT_NE(help.find("--server string   Server. (default \"https://x.example\")\n"), std::string::npos) << help;
  EXPECT_NE(help.find("--color           Colour. (default true)\n"), std::string::npos) << help;
}

// The version is printed in place of running the root, so ran stays empty.
TEST(Version, RootOnly) {
  Outcome o = Invoke({"--version"});
  EXPECT_EQ(o.error, std::nullopt);
  EXPECT_EQ(o.out, "app version 1.0\n");
  EXPECT_EQ(o.ran, "");
  // Comparing the optional with a text also fails if the call succeeds, since nullopt equals no
  // text.
  EXPECT_EQ(Invoke({"export", "--version"}).error, "unknown flag: --version");
}

// Execute on a child takes the command line as seen from the root, which is why the words start
// with "process" again. Parsed from the child itself, that word would be a positional argument,
// which process refuses.
TEST(Execute, OnSubcommandRunsTheRoot) {
  TestTree tree;
  std::string out;
  StringOutput stream(out);
  tree.root->SetOut(&stream);
  Command* process = tree.root->FindChild("process");
  ASSERT_TRUE(process->Execute(Context{}, {"process", "-i", "x"}));
  EXPECT_EQ(tree.ran, "process in=x out= params=[] capture=true canonicalize=false token= unsafe=");
}

// Values of flags that show another form are overwritten in the argument memory, whichever
// way they were given; the values parsed stay as typed.
TEST(Execute, OverwritesHiddenValuesInTheArgumentMemory) {
  using namespace std::string_literals;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> memory_after;
    std::string ran;
  };
  // Secret shows five stars whatever the length, cut to the room there is: "ab" becomes "**", and
  // "abcdefgh" five stars and three zero bytes. For -i the shown form of "u:pw@h" is "u:xxxxx@h",
  // nine bytes cut to the six available. The same value given to -o stays, because that flag has
  // no other form. The s suffix keeps the zero bytes, where a plain literal would end at the
  // first.
  const std::vector<Case> cases = {
      {{"process", "--token", "abcdefgh", "-i", "u:pw@h", "-o", "u:pw@h"},
       {"process", "--token", "*****\0\0\0"s, "-i", "u:xxxx", "-o", "u:pw@h"},  // a longer form is cut
       "process in=u:pw@h out=u:pw@h params=[] capture=true canonicalize=false token=abcdefgh unsafe="},
      {{"group", "leaf", "--token=ab"}, {"group", "leaf", "--token=**"}, "leaf token=ab"},
      {{"process", "-iu:pw@host/x"}, {"process", "-iu:xxxxx@hos"}, "process in=u:pw@host/x out= params=[] capture=true canonicalize=false token= unsafe="},
      {{"echo", "--", "--token=abcdef"}, {"echo", "--", "--token=abcdef"}, "echo --token=abcdef"},  // a positional
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TestTree tree;
    // The shown forms are set on this tree before Execute, which does the overwriting as it
    // handles the flags.
    tree.root->PersistentFlags().Lookup("token")->Secret();
    tree.root->FindChild("process")->Flags().Lookup("in")->ShownAs([](std::string_view v) {
      std::string shown(v);
      if (size_t at = shown.find(":pw@"); at != std::string::npos) shown.replace(at + 1, 2, "xxxxx");
      return shown;
    });
    // Stands in for the argument array of a process: one writable, zero-terminated buffer for each
    // word. They are separate from c.args, so overwriting them cannot change the words being
    // parsed.
    std::vector<std::vector<char>> words;
    std::vector<char*> memory;
    for (const std::string& a : c.args) words.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (auto& w : words) memory.push_back(w.data());
    // Holds one pointer for each word of c.args in the same order, without an entry for the
    // program name.
    tree.root->SetArgumentMemory(memory);
    ASSERT_TRUE(tree.root->Execute(Context{}, c.args));
    EXPECT_EQ(tree.ran, c.ran);
    std::vector<std::string> after;
    // Built with an explicit length, less the terminator, so that zero padding within the old
    // length is compared too.
    for (const auto& w : words) after.emplace_back(w.data(), w.size() - 1);
    EXPECT_EQ(after, c.memory_after);
  }
}

// Puts a failing function in place of the command's own and expects its text back unchanged, with
// no prefix added on the way through the root.
TEST(Execute, ReturnsTheCommandsError) {
  TestTree tree;
  tree.root->FindChild("secret")->run = [](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    return Fail("input: gone");
  };
  auto r = tree.root->Execute(Context{}, {"secret"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "input: gone");
}

// Replaces pre_run alone: export keeps its own run function, which would have recorded itself in
// ran had it been called.
TEST(Execute, PreRunFailureStopsRun) {
  TestTree tree;
  tree.root->FindChild("export")->pre_run = [](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    return Fail("no");
  };
  EXPECT_FALSE(tree.root->Execute(Context{}, {"export"}));
  EXPECT_EQ(tree.ran, "");
}

TEST(Execute, LazyChildrenAreAddedOnlyWhenTheCommandLineReachesThem) {
  // Runs one command line on a fresh tree holding a hidden group whose children are added
  // lazily; returns how often they were added, and the output.
  auto run = [](const std::vector<std::string>& args) {
    TestTree tree;
    auto lazy = std::make_unique<Command>();
    lazy->use = "lazy";
    lazy->hidden = true;
    int built = 0;
    // Receives the command that is to get the children and counts its calls, so the test can tell
    // "not at all" from "once" and from "again for every lookup".
    lazy->add_children_lazily = [&built](Command& self) {
      ++built;
      auto leaf = std::make_unique<Command>();
      leaf->use = "leaf";
      // Writes through the leaf's own Out(), although the stream is set on the root: the text
      // arrives in out only if a command added this late still finds the root's output.
      leaf->run = [](Command& c, const Context&, const std::vector<std::string>&) { return c.Out().Write("leaf ran\n"); };
      self.AddCommand(std::move(leaf));
    };
    tree.root->AddCommand(std::move(lazy));
    std::string out;
    StringOutput stream(out);
    tree.root->SetOut(&stream);
    // Every command line used here must succeed, including the group named alone, which prints its
    // help.
    EXPECT_TRUE(tree.root->Execute(Context{}, args));
    return std::pair{built, out};
  };
  // Other commands, the root's help and completion leave the hidden group unbuilt.
  for (const auto& args : std::vector<std::vector<std::string>>{{"process"}, {"--help"}, {"__complete", ""}})
    EXPECT_EQ(run(args).first, 0) << ::testing::PrintToString(args);

  // Reaching the leaf takes the group's children, so they are added once, before the leaf is
  // looked up and run.
  EXPECT_EQ(run({"lazy", "leaf"}), std::pair(1, std::string("leaf ran\n")));
  // Naming the group alone also adds them, because its help has to list the leaf.
  auto [built, help] = run({"lazy"});
  EXPECT_EQ(built, 1);
  EXPECT_NE(help.find("Usage:\n  app lazy [command]\n\nAvailable Commands:\n  leaf"), std::string::npos) << help;
}

}  // namespace
}  // namespace kelvane::command_test
