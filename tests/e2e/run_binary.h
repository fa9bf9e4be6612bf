// Runs the built kelvane binary as a child process with given arguments, environment and
// standard input, and captures its standard output, standard error and exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelvane::e2e_test {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_data;
  std::map<std::string, std::string> env;  // added to a minimal environment
  std::string cwd;
};

RunResult RunKelvane(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace kelvane::e2e_test
