/*
 * Turns a description of a child process into posix_spawn arguments and file actions, and builds
 * the small environment such a child can be given. The child sees just the variables listed in the
 * options, since nothing is inherited implicitly.
 */
#include "testutil/spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <cstdlib>

namespace kelvane::testutil {

pid_t Spawn(const SpawnOptions& options) {
  // These arrays borrow the strings inside `options`, which must stay unchanged until posix_spawn
  // returns.
  std::vector<char*> argv, envp;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The descriptors are ours, opened close-on-exec: dup2 gives the child plain copies.
  if (options.in >= 0) posix_spawn_file_actions_adddup2(&actions, options.in, 0);
  if (options.out >= 0) posix_spawn_file_actions_adddup2(&actions, options.out, 1);
  // Actions run in the order added, so with out=5 and err=1 standard error also ends up on
  // descriptor 5.
  if (options.err >= 0) posix_spawn_file_actions_adddup2(&actions, options.err, 2);
  if (!options.err_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Added after the open, so a relative err_path resolves against our directory, but a relative
  // argv[0] against cwd.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno.
    errno = rc;
    return -1;
  }
  return pid;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C"};
  env.insert(env.end(), extra.begin(), extra.end());
  // Variables unset here are skipped; one set to nothing is passed on as "NAME=".
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  return env;
}

}  // namespace kelvane::testutil
