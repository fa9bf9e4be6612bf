// Manual pages: the roff a command's help and its own sections make.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "command/man_page.h"

namespace kelvane::command_test {
using namespace ::kelvane::command;  // NOLINT: the tests exercise the whole layer
namespace {

const ManPageInfo kManInfo{"2026-12-16", "app 1.0", "App Manual"};

Command::RunFunc NoAction() {
  return [](Command&, const Context&, const std::vector<std::string>&) -> Result<> { return {}; };
}

// A group with one subcommand, its own sections beside the help: they add to DESCRIPTION and
// EXAMPLES, the others come after the options in their order, tags set apart. Text that roff
// would read as a request (a leading "." or "'") or as an escape stays text.
TEST(ManPage, OwnSectionsBesideTheHelp) {
  Command root;
  root.use = "app";
  root.short_desc = "work with documents";
  root.long_desc = "App works with documents.";
  root.run = NoAction();
  root.man_sections = {
      {"EXIT STATUS", {{"0", "Success."}, {"1", "A failure:\n\n  app -x"}}},
      {"DESCRIPTION", {{"", ".profile is not read;\n'quoted' is \\ text."}}},
      {"FILES", {{"", "None."}}},
      {"EXAMPLES", {{"", "Run it:\n\n  app export"}}},
  };
  auto child = std::make_unique<Command>();
  child->use = "export";
  child->aliases = {"convert", "x"};
  child->short_desc = "Export a document.";
  child->run = NoAction();
  root.AddCommand(std::move(child));

  EXPECT_EQ(ManPage(root, kManInfo),
            ".TH \"APP\" \"1\" \"2026-12-16\" \"app 1.0\" \"App Manual\"\n"
            ".SH NAME\napp \\- work with documents\n"
            ".SH SYNOPSIS\n.B app\n.br\n.B app [command]\n"
            ".SH DESCRIPTION\nApp works with documents.\n"
            ".PP\n\\&.profile is not read;\n\\&'quoted' is \\e text.\n"
            ".SH COMMANDS\n.TP\n.BR app\\-export (1)\nExport a document. Also called convert, x.\n"
            ".SH EXIT STATUS\n.TP\n\\fB0\\fR\nSuccess.\n.TP\n\\fB1\\fR\nA failure:\n.IP\n.nf\n  app \\-x\n.fi\n"
            ".SH FILES\nNone.\n"
            ".SH EXAMPLES\nRun it:\n.PP\n.nf\n  app export\n.fi\n"
            ".SH SEE ALSO\n.BR app\\-export (1)\n");
}

// With no help of its own, the sections titled DESCRIPTION and EXAMPLES still make theirs,
// and the NAME line falls back to the command's name.
TEST(ManPage, SectionsWithoutHelp) {
  Command cmd;
  cmd.use = "tool";
  cmd.run = NoAction();
  cmd.man_sections = {{"EXAMPLES", {{"", "tool"}}}, {"DESCRIPTION", {{"", "A tool."}}}};
  EXPECT_EQ(ManPage(cmd, kManInfo),
            ".TH \"TOOL\" \"1\" \"2026-12-16\" \"app 1.0\" \"App Manual\"\n"
            ".SH NAME\ntool \\- tool\n"
            ".SH SYNOPSIS\n.B tool\n.br\n"
            ".SH DESCRIPTION\nA tool.\n"
            ".SH EXAMPLES\ntool\n");
}

}  // namespace
}  // namespace kelvane::command_test
