/*
 * Runs the `mcp` command with pipes on its standard input and output and a file for standard
 * error, so that a test can talk to it line by line. The constructor spawns the child and keeps
 * the parent's pipe ends; Send writes to one, and Next gathers reads from the other in pending_
 * and cuts them into lines. status_ stays negative until Wait has run, which tells the destructor
 * whether to kill the child first.
 */
#include "mcp_process.h"
#include "testutil/build_paths.h"
#include "testutil/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kelvane::mcp::testing {

McpProcess::McpProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::string& cwd) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and never see CloseInput.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
  err_path_ = cwd + "/.mcp-stderr";
  std::vector<std::string> extra;
  for (const auto& [k, v] : env) extra.push_back(k + "=" + v);
  // Writing to an exited child then fails with EPIPE and Send returns, where the default action
  // would end the test process.
  signal(SIGPIPE, SIG_IGN);
  testutil::SpawnOptions spawn{.argv = {kelvane::testutil::kKelvane, "mcp"},
                               .env = testutil::ChildEnvironment(extra),
                               .cwd = cwd,
                               .in = in[0],
                               .out = out[1],
                               .err_path = err_path_};
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  pid_ = testutil::Spawn(spawn);
  if (pid_ < 0) std::abort();
  close(in[0]);
  // While the parent held this write end, reading out_ would never report the end of output.
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

McpProcess::~McpProcess() {
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  CloseInput();
  if (out_ >= 0) close(out_);
}

void McpProcess::Send(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest = data;
  while (!rest.empty()) {
    ssize_t n = write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::optional<std::string> McpProcess::Next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines go first: after one read of "a\nb\n" the second call returns "b" without
    // polling.
    if (size_t nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    int r = poll(&fd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void McpProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void McpProcess::Signal(int signo) { kill(pid_, signo); }

int McpProcess::Wait() {
  if (status_ >= 0) return status_;
  int wstatus = 0;
  while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Death by SIGKILL, for example, gives 128 + 9 = 137.
  status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return status_;
}

std::string McpProcess::Stderr() const {
  std::ifstream in(err_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kelvane::mcp::testing
