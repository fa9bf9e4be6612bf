// Runs the built kelvane binary as a child process with given arguments, environment and
// standard input, and captures its standard output, standard error and exit status.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvane::e2e_test {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Which standard streams are a terminal: pipes otherwise. A terminal is a pseudo-terminal of
// 80 columns in raw mode (bytes pass unchanged); with kBoth, standard output and error share
// one, whose bytes land in RunResult::out.
enum class Terminal { kNone, kStdout, kStderr, kBoth };

struct RunOptions {
  std::string stdin_data;
  std::map<std::string, std::string> env;  // added to a minimal environment
  std::string cwd;
  std::string binary;  // the program to run; empty: the kelvane binary under test
  Terminal terminal = Terminal::kNone;
  // Once the program's standard error (or shared terminal) holds `when_output_has`: sends it
  // `signal` (when not 0) and calls `on_output` (when set).
  std::string when_output_has;
  int signal = 0;
  std::function<void()> on_output;
};

RunResult RunKelvane(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace kelvane::e2e_test
