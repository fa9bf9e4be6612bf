// The program entry: builds the root command, runs it on the process arguments and turns
// the outcome into the exit status.
#include <string>
#include <vector>

#include "cli/root.h"
#include "kelvane_build_info.h"

int main(int argc, char** argv) {
  auto root = kelvane::cli::NewRoot("kelvane", KELVANE_VERSION, KELVANE_BUILD_TIME, KELVANE_BUILD_NODE);
  auto result = root->Execute(kelvane::Context{}, std::vector<std::string>(argv + 1, argv + argc));
  if (result) return 0;
  const kelvane::Error& error = result.error();
  if (error.IsCleanExit()) return error.ExitCode();
  (void)root->Err().Write(error.message() + "\n");
  return 1;
}
