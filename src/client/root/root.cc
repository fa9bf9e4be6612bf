/*
 * Assembles the command tree that both the program and the manual page tool use. NewRoot fills in
 * the root's texts, creates one App, passes it by reference to the subcommand constructors and
 * adds the default flags and commands last. The build properties given by the caller feed the
 * version text, the App and the message shown when no subcommand is named. The target names come
 * from preprocessor tests, so they are fixed when the program is compiled.
 */
#include "root/root.h"

#include <fmt/format.h>

#include "api/api_command.h"
#include "app/app.h"
#include "app/exit_status.h"
#include "check/commands.h"
#include "document/commands.h"
#include "mcp/command.h"

namespace kelvane::root {

// Reports the system the binary was compiled for, not one detected while running; a platform
// outside the three tests gives "unknown".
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

// Gives 64-bit x86 as "amd64", 64-bit ARM as "arm64" and 32-bit x86 as "386", so these names
// differ from what uname prints.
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
  // The text ends with a newline, so callers can write it as it is. On a 64-bit x86 Linux build
  // the last line reads "cli/runtime os=linux arch=amd64".
  return fmt::format("cli name={} version={}\ncli/build time={} node={}\ncli/runtime os={} arch={}\n", Name, Version,
                     BuildTime, BuildNode, TargetOS(), TargetArch());
}

namespace {

// The sections of kelvane(1) that the help does not hold.
std::vector<command::ManSection> ManSections() {
  // Each section is a title with pairs of term and text. The texts are written by hand: nothing
  // derives them from the exit status constants or from the code that reads the variables, so a
  // change of behaviour there has to be repeated here.
  return {
      {"EXIT STATUS",
       {{"0",
         "Success; also --help, --version and the help command. Without --exit-status, validate\n"
         "exits 0 whatever the severities of the messages, FATAL included."},
        {"1",
         "Any failure: a bad flag or argument, the input, the network or an error answer of the\n"
         "service, with its text on standard error; kelvane without a command. validate\n"
         "--exit-status when a message left after --filter has the severity ERROR or FATAL, and\n"
         "check when a document has one (not counting those of its --baseline): the output is\n"
         "complete, nothing is added to standard error."},
        {"2", "check: a document could not be checked (after every other was), or none was named."},
        {"128 + N",
         "Stopped by the signal N: kelvane mcp by SIGINT (130) or SIGTERM (143), kelvane check by\n"
         "SIGINT (130, after the summary of what was checked)."}}},
      {"ENVIRONMENT",
       {{"KELVANE_API_TOKEN", "The access token sent to the service when --api-token is not given."},
        {"HTTPS_PROXY, https_proxy",
         "The proxy of https:// requests (the service, web inputs): a URL (http, https, socks5,\n"
         "socks5h) or host:port."},
        {"HTTP_PROXY, http_proxy",
         "The proxy of http:// requests. Refused with an error when REQUEST_METHOD is set (a CGI\n"
         "environment), where a request header could have set it."},
        {"NO_PROXY, no_proxy",
         "Hosts reached without a proxy, separated by commas: names (which also cover their\n"
         "subdomains), .domain, IP addresses, CIDR ranges, each optionally with :port; * for all.\n"
         "localhost and loopback addresses never go through a proxy."},
        {"NO_COLOR", "When not empty, the text report is not coloured on a terminal (nor when TERM is dumb)."},
        {"TMPDIR",
         "Where the convert tool of kelvane mcp writes its output when the call names no\n"
         "output_path (default /tmp); the file is left for the caller."}}},
      {"FILES",
       {{"",
         "None: kelvane reads no configuration file. Every setting is a flag or one of the\n"
         "variables above; --api-token @FILE reads the token from FILE."}}},
  };
}

}  // namespace

std::unique_ptr<command::Command> NewRoot(std::string name, std::string version, std::string build_time,
                                 std::string build_node) {
  // Aggregate initialisation goes by position and all four fields are strings, so swapping two
  // arguments would still compile and print wrong values. The run handler below captures a copy,
  // because props ends with this function; moving it into the handler would leave nothing for the
  // later uses of props.Version.
  Properties props{std::move(name), std::move(version), std::move(build_time), std::move(build_node)};
  auto root = std::make_unique<command::Command>();
  root->use = props.Name;
  // The manual page's NAME line; help shows the long description.
  root->short_desc = "command-line client for the Kelvane structured-data service";
  root->long_desc =
      "Work with structured data using Kelvane services.\n"
      "\n"
      "Conventions:\n"
      "\n"
      "  Input - read from stdin; alternatively use -i/--in for a local path or web fetch.\n"
      "  Output - written to stdout; alternatively use -o/--out for a local path.";
  root->version = props.VersionText();
  root->man_sections = ManSections();
  // Run when no subcommand is named (and neither --help nor --version is given).
  root->run = [props](command::Command& cmd, const Context&, const std::vector<std::string>&) -> Result<> {
    (void)cmd.Err().Write(fmt::format("{}: missing command argument (try --help)\n\n", props.Name) +
                          props.VersionText());
    // The message has already been written above, so a clean exit carries only the status. The
    // entry point checks for this kind first, since asking such an error for its message aborts.
    return Fail(Error::CleanExit(app::kExitFailure));
  };
  // The shared_ptr passed in is a temporary, so the reference used below depends on the root
  // keeping the App. It has to exist before the subcommands, which are built with it.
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
