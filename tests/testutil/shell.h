// Helpers for running shell snippets from tests.
#pragma once

#include <string>

namespace kelvane::testutil {

struct ShellResult {
  int status = -1;
  std::string out;
};

// Runs `command` with /bin/sh and captures its standard output.
ShellResult Shell(const std::string& command);
// Writes `content` to a fresh file under the temporary directory and returns its path.
std::string WriteTempFile(const std::string& name, const std::string& content);
// Single-quotes `s` for the shell.
std::string ShellQuote(const std::string& s);
bool HaveProgram(const std::string& name);

}  // namespace kelvane::testutil
