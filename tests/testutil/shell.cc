/*
 * Runs shell commands through popen() and provides the quoting and temporary files that such
 * commands need.
 */
#include "testutil/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kelvane::testutil {

ShellResult Shell(const std::string& command) {
  ShellResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // A shell ended by a signal gives -1, the same status as a failed popen().
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string WriteTempFile(const std::string& name, const std::string& content) {
  std::string dir = std::filesystem::temp_directory_path() / "cli_test_XXXXXX";
  // mkdtemp() rewrites the XXXXXX in place, so each call gets its own directory.
  if (!mkdtemp(dir.data())) std::abort();
  std::string path = dir + "/" + name;
  std::ofstream(path) << content;
  return path;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HaveProgram(const std::string& name) { return Shell("command -v " + name + " >/dev/null 2>&1").status == 0; }

}  // namespace kelvane::testutil
