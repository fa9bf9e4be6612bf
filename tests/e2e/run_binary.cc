#include "run_binary.h"
#include "testutil/build_paths.h"
#include "testutil/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvane::e2e_test {
namespace {

// A pseudo-terminal of 80 columns in raw mode: fds[0] the side the test reads, fds[1] the
// program's side.
void OpenTerminal(int fds[2]) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  if (openpty(&fds[0], &fds[1], nullptr, nullptr, &size) != 0) std::abort();
  termios mode{};
  tcgetattr(fds[1], &mode);
  cfmakeraw(&mode);
  tcsetattr(fds[1], TCSANOW, &mode);
  // openpty takes no close-on-exec flag, so it is set here. The program keeps the terminal only
  // through the copies dup2 makes, which do not inherit the flag.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

}  // namespace

RunResult RunKelvane(const std::vector<std::string>& args, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) std::abort();
  const Terminal terminal = options.terminal;
  if (terminal == Terminal::kStdout || terminal == Terminal::kBoth) {
    OpenTerminal(out);
  } else if (pipe2(out, O_CLOEXEC) != 0) {
    std::abort();
  }
  if (terminal == Terminal::kBoth) {
    err[0] = -1;  // standard error goes to the terminal of standard output
    err[1] = out[1];
  } else if (terminal == Terminal::kStderr) {
    OpenTerminal(err);
  } else if (pipe2(err, O_CLOEXEC) != 0) {
    std::abort();
  }

  std::vector<std::string> extra;
  for (const auto& [k, v] : options.env) extra.push_back(k + "=" + v);
  testutil::SpawnOptions spawn{.argv = {options.binary.empty() ? std::string(testutil::kKelvane) : options.binary},
                               .env = testutil::ChildEnvironment(extra),
                               .cwd = options.cwd,
                               .in = in[0],
                               .out = out[1],
                               .err = err[1]};
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  pid_t pid = testutil::Spawn(spawn);
  if (pid < 0) std::abort();
  close(in[0]);
  close(out[1]);
  if (err[0] >= 0) close(err[1]);

  RunResult result;
  size_t written = 0;
  bool in_open = true;
  if (options.stdin_data.empty()) {
    close(in[1]);
    in_open = false;
  } else {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  signal(SIGPIPE, SIG_IGN);
  bool out_open = true, err_open = err[0] >= 0;
  bool watching = options.signal != 0 || options.on_output;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) fds[out_i = n++] = {out[0], POLLIN, 0};
    if (err_open) fds[err_i = n++] = {err[0], POLLIN, 0};
    if (in_open) fds[in_i = n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    auto drain = [&](int idx, int fd, bool& open, std::string& into) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) into.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR) open = false;  // a terminal whose program side closed: EIO
    };
    drain(out_i, out[0], out_open, result.out);
    drain(err_i, err[0], err_open, result.err);
    if (watching &&
        (terminal == Terminal::kBoth ? result.out : result.err).find(options.when_output_has) != std::string::npos) {
      if (options.signal != 0) kill(pid, options.signal);
      if (options.on_output) options.on_output();
      watching = false;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in[1], options.stdin_data.data() + written, options.stdin_data.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) written = options.stdin_data.size();
      if (written == options.stdin_data.size()) {
        close(in[1]);
        in_open = false;
      }
    }
  }
  if (in_open) close(in[1]);
  close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace kelvane::e2e_test
