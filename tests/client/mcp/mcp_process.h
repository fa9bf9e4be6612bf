// `kelvane mcp` as a child process: lines written to its standard input, lines read from
// its standard output with a time limit, standard error kept for the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::mcp::testing {

class McpProcess {
 public:
  McpProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& cwd);
  ~McpProcess();
  McpProcess(const McpProcess&) = delete;
  McpProcess& operator=(const McpProcess&) = delete;

  void Send(const std::string& line);  // adds the line break
  // The next line of standard output, or nothing at its end or after `timeout`.
  std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void CloseInput();
  void Signal(int signo);
  // Waits for the exit: the exit status, or 128 + the signal number.
  int Wait();
  // Standard error so far (complete once Wait returned).
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string err_path_;
  std::string pending_;
  int status_ = -1;
};

}  // namespace kelvane::mcp::testing
