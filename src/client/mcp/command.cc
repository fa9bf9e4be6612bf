#include "mcp/command.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/exit_status.h"
#include "mcp/protocol.h"
#include "mcp/server.h"
#include "mcp/tools.h"

namespace kelvane::mcp {
namespace {

// SIGINT and SIGTERM are taken through a signalfd while serving, so the reading loop can
// stop cleanly between messages; SIGPIPE is ignored, so a client gone away shows as a
// failed write instead of killing the process. Everything is restored afterwards.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&stop_);
    sigaddset(&stop_, SIGINT);
    sigaddset(&stop_, SIGTERM);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &stop_, &old_mask_) == 0;
    if (blocked_) fd_ = ::signalfd(-1, &stop_, SFD_CLOEXEC | SFD_NONBLOCK);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_saved_ = ::sigaction(SIGPIPE, &ignore, &old_pipe_) == 0;
  }
  ~SignalGuard() {
    if (fd_ >= 0) ::close(fd_);
    if (blocked_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    if (pipe_saved_) ::sigaction(SIGPIPE, &old_pipe_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  int fd() const { return fd_; }
  // The signal that arrived, or 0.
  int Received() {
    if (received_ != 0 || fd_ < 0) return received_;
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      received_ = static_cast<int>(info.ssi_signo);
    return received_;
  }

 private:
  sigset_t stop_{};
  sigset_t old_mask_{};
  struct sigaction old_pipe_ {};
  bool blocked_ = false;
  bool pipe_saved_ = false;
  int fd_ = -1;
  int received_ = 0;
};

// A tool as kelvane-mcp(1) lists it: its description and its arguments, from what tools/list
// says of it.
command::ManParagraph ToolParagraph(const Tool& tool) {
  std::string text = tool.description + "\n";
  const auto& required = tool.input_schema["required"];
  for (const auto& [name, property] : tool.input_schema["properties"].items()) {
    const bool must = std::find(required.begin(), required.end(), name) != required.end();
    text +=
        fmt::format("\nArgument {}{}: {}", name, must ? " (required)" : "", property["description"].get<std::string>());
    if (const auto* values = property.contains("items") ? &property["items"] : &property; values->contains("enum"))
      text += fmt::format(" One of: {}.", fmt::join((*values)["enum"].get<std::vector<std::string>>(), ", "));
    text += "\n";
  }
  return {tool.name, text};
}

// The sections of kelvane-mcp(1) that the help does not hold.
std::vector<command::ManSection> McpManSections() {
  const std::string description = fmt::format(
      "kelvane mcp serves the Model Context Protocol on standard input and output: one\n"
      "JSON-RPC 2.0 message a line, in the handshake revisions {} (after\n"
      "initialize) and in the stateless revision {}. It offers two tools, which\n"
      "run the validate and export commands on local files with the global flags given to\n"
      "kelvane mcp (--api-token, KELVANE_API_TOKEN, the proxy variables). Tool calls run side\n"
      "by side; ping and tools/list are answered while they run. It stops at the end of its\n"
      "input, after the running calls end, or on SIGINT or SIGTERM, dropping them.",
      fmt::join(kLegacyVersions, ", "), kModernVersions.front());
  return {
      {"DESCRIPTION", {{"", description}}},
      {"TOOLS", {ToolParagraph(BuildValidateTool()), ToolParagraph(BuildConvertTool())}},
      {"EXIT STATUS",
       {{"0", "The input ended."},
        {"1", "Reading the input or writing an answer failed, with its text on standard error."},
        {"128 + N", "Stopped by the signal N: 130 for SIGINT, 143 for SIGTERM."}}},
      {"EXAMPLES",
       {{"",
         "Register it with an assistant as a stdio server:\n\n"
         "  {\"command\": \"kelvane\", \"args\": [\"mcp\"]}\n\n"
         "Try it by hand (it answers {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}):\n\n"
         "  printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}' | kelvane mcp"}}},
  };
}

}  // namespace

std::unique_ptr<command::Command> NewMcpCommand(app::App& app) {
  auto cmd = std::make_unique<command::Command>();
  cmd->use = "mcp";
  cmd->short_desc = "Start a Model Context Protocol server (stdio)";
  cmd->man_sections = McpManSections();
  cmd->exact_args = 0;
  cmd->run = [&app](command::Command& self, const Context& ctx, const std::vector<std::string>&) -> Result<> {
    SignalGuard signals;  // before the server starts threads, which inherit the signal mask
    // A call that a stop cannot reach (writing to a FIFO nobody reads, say) does not hold
    // the exit up: the process ends with the signal's status once the grace has passed.
    // Every answer sent is already written: the output is not buffered.
    ServerOptions options{.abandon = [&signals] { ::_exit(app::ExitStatusForSignal(signals.Received())); }};
    Server server(Implementation{"kelvane", "0.1.0"}, std::move(options));
    server.AddTool(BuildValidateTool(), BuildValidateHandler(app));
    server.AddTool(BuildConvertTool(), BuildConvertHandler(app));

    auto served = server.Serve(ctx, STDIN_FILENO, self.Out(), signals.fd());
    if (int signo = signals.Received(); signo != 0) return Fail(Error::CleanExit(app::ExitStatusForSignal(signo)));
    return served;
  };
  return cmd;
}

}  // namespace kelvane::mcp
