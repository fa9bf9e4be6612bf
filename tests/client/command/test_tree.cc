/*
 * Builds a command tree for tests to execute: a root with two persistent flags, the subcommands
 * process, export, echo and group with its leaf, and one hidden command. Flags write into members
 * of TestTree and the run callbacks put a line into `ran`, so a test executes root and compares
 * one string. The callbacks capture `this` and the flags hold addresses of members, so a TestTree
 * must stay where it was built for as long as root is used.
 */
#include "test_tree.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace kelvane::command_test {
using namespace ::kelvane::command;  // NOLINT: the tests exercise the whole layer

TestTree::TestTree() {
  root = std::make_unique<Command>();
  root->use = "app";
  root->long_desc = "App works with documents.\n\nIt has conventions.";
  root->version = "app version 1.0\n";
  root->run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    ran = "root";
    return {};
  };
  // Declared once here; process and leaf report the token without declaring it among their own
  // flags.
  auto& global = root->PersistentFlags();
  global.String(&token, "token", 0, "", "Authentication token.");
  global.String(&unsafe, "unsafe", 0, "", "Enable unsafe operations.").Hidden().NoOptDefault("1");

  auto process = std::make_unique<Command>();
  process->use = "process";
  process->short_desc = "Process a document.";
  process->example = "  # Process a file.\n  app process -i index.html";
  process->exact_args = 0;
  auto& pf = process->Flags();
  pf.String(&in, "in", 'i', "", "Source document (default stdin).").CompletesFiles();
  pf.String(&out_target, "out", 'o', "", "Output target (default stdout).").CompletesFiles();
  pf.StringArray(&params, "in-param-io", 0, "I/O read parameters.").Hidden();
  pf.Bool(&capture, "capture-offsets", 0, true, "Enable source offsets.").Hidden();
  pf.Bool(&canonicalize, "canonicalize", 0, false, "Enable canonicalization.");
  process->run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    // With only `-i a.html` this gives "process in=a.html out= params=[] capture=true
    // canonicalize=false token= unsafe=". Two params a and b show as params=[a|b].
    ran = fmt::format("process in={} out={} params=[{}] capture={} canonicalize={} token={} unsafe={}", in, out_target,
                      fmt::join(params, "|"), capture, canonicalize, token, unsafe);
    return {};
  };
  root->AddCommand(std::move(process));

  auto export_cmd = std::make_unique<Command>();
  export_cmd->use = "export";
  export_cmd->aliases = {"convert"};
  export_cmd->short_desc = "Export a document.";
  export_cmd->exact_args = 0;
  export_cmd->Flags()
      .String(&out_type, "out-type", 0, "", "Output encoding (default jsonld).")
      .CompletionValues({{"jsonld", "JSON-LD"}, {"ntriples", "N-Triples"}, {"turtle", ""}});
  // The flag's own default is empty, so the real default is filled in here, before run reads it:
  // without the flag, `ran` becomes "export out-type=jsonld".
  export_cmd->pre_run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    if (out_type.empty()) out_type = "jsonld";
    return {};
  };
  export_cmd->run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    ran = "export out-type=" + out_type;
    return {};
  };
  root->AddCommand(std::move(export_cmd));

  auto echo = std::make_unique<Command>();
  echo->use = "echo [words]";
  echo->short_desc = "Print the words.";
  // Sets no exact_args, unlike process and export; the words a and b are recorded as "echo a,b".
  echo->run = [this](Command&, const Context&, const std::vector<std::string>& args) -> Result<> {
    ran = fmt::format("echo {}", fmt::join(args, ","));
    return {};
  };
  root->AddCommand(std::move(echo));

  // group gets no run of its own, so only its leaf records anything.
  auto group = std::make_unique<Command>();
  group->use = "group";
  group->short_desc = "A group of commands.";
  auto leaf = std::make_unique<Command>();
  leaf->use = "leaf";
  leaf->short_desc = "A leaf command.";
  leaf->run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    ran = "leaf token=" + token;
    return {};
  };
  // leaf goes in before group is moved to the root, after which the local pointer must not be
  // used.
  group->AddCommand(std::move(leaf));
  root->AddCommand(std::move(group));

  auto secret = std::make_unique<Command>();
  secret->use = "secret";
  secret->short_desc = "A hidden command.";
  secret->hidden = true;
  secret->run = [this](Command&, const Context&, const std::vector<std::string>&) -> Result<> {
    ran = "secret";
    return {};
  };
  root->AddCommand(std::move(secret));
}

}  // namespace kelvane::command_test
