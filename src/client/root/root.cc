#include "root/root.h"

#include <fmt/format.h>

#include "api/api_command.h"
#include "app/app.h"
#include "app/exit_status.h"
#include "check/commands.h"
#include "document/commands.h"
#include "mcp/command.h"

namespace kelvane::root {

std::string_view TargetOS() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

std::string_view TargetArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

std::string Properties::VersionText() const {
  return fmt::format("cli name={} version={}\ncli/build time={} node={}\ncli/runtime os={} arch={}\n", Name, Version,
                     BuildTime, BuildNode, TargetOS(), TargetArch());
}

std::unique_ptr<command::Command> NewRoot(std::string name, std::string version, std::string build_time,
                                 std::string build_node) {
  Properties props{std::move(name), std::move(version), std::move(build_time), std::move(build_node)};
  auto root = std::make_unique<command::Command>();
  root->use = props.Name;
  root->long_desc =
      "Work with structured data using Kelvane services.\n"
      "\n"
      "Conventions:\n"
      "\n"
      "  Input - read from stdin; alternatively use -i/--in for a local path or web fetch.\n"
      "  Output - written to stdout; alternatively use -o/--out for a local path.";
  root->version = props.VersionText();
  // Run when no subcommand is named (and neither --help nor --version is given).
  root->run = [props](command::Command& cmd, const Context&, const std::vector<std::string>&) -> Result<> {
    (void)cmd.Err().Write(fmt::format("{}: missing command argument (try --help)\n\n", props.Name) +
                          props.VersionText());
    return Fail(Error::CleanExit(app::kExitFailure));
  };
  app::App& app = *root->Keep(std::shared_ptr<app::App>(app::NewApp(*root, props.Version)));
  root->AddCommand(document::NewProcessCommand(app));
  root->AddCommand(document::NewExportCommand(app));
  root->AddCommand(document::NewValidateCommand(app));
  root->AddCommand(check::NewCheckCommand(app, props.Version));
  root->AddCommand(mcp::NewMcpCommand(app));
  root->AddCommand(api::NewApiCommand(app));

  // The persistent --help, the root-only --version, and the `help` and `completion` commands.
  root->InitDefaults();
  return root;
}

}  // namespace kelvane::root
