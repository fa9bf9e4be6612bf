// The program entry: builds the root command, runs it on the process arguments and turns
// the outcome into the exit status.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "kelvane_build_info.h"
#include "root/root.h"

namespace {

int Run(int argc, char** argv) {
  auto root = kelvane::root::NewRoot("kelvane", KELVANE_VERSION, KELVANE_BUILD_TIME, KELVANE_BUILD_NODE);
  // Secrets given as flags are overwritten here once parsed, so the process list never shows them.
  root->SetArgumentMemory(std::vector<char*>(argv + 1, argv + argc));
  auto result = root->Execute(kelvane::Context{}, std::vector<std::string>(argv + 1, argv + argc));
  if (result) return kelvane::app::kExitSuccess;
  const kelvane::Error& error = result.error();
  if (error.IsCleanExit()) return error.ExitCode();
  (void)root->Err().Write(error.message() + "\n");
  return kelvane::app::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // Failures travel as error values; the only exceptions left are the standard library's
  // own (running out of memory above all), reported here rather than by a crash.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "internal error: %s\n", e.what());
  }
  return kelvane::app::kExitFailure;
}
