// Starts a program as a child process with posix_spawn, so that none of our code runs in the
// child between fork and exec. The test processes have threads (the test servers'); a child
// forked from one may find the allocator locked by a thread that no longer exists in it, and
// the sanitizers' allocators are not made safe across fork as glibc's is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvane::testutil {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=value, the whole environment
  std::string cwd;                // empty: the test's own
  // What the child gets as standard input, output and error: a descriptor of ours (-1: ours
  // are inherited), or for standard error a file created afresh.
  int in = -1, out = -1, err = -1;
  std::string err_path;
};

// The child's pid, or -1 with errno set (a program that cannot be run, say).
pid_t Spawn(const SpawnOptions& options);

// The environment the end-to-end tests run programs in: a fixed minimal one, then `extra`,
// then the sanitizer settings of ours (so that a report in the child fails the test too).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra = {});

}  // namespace kelvane::testutil
