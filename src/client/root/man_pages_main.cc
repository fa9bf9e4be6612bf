// Build-time tool: writes one manual page per command of the real command tree into the
// folder named by its argument (kelvane.1, kelvane-validate.1, ...). Not installed.
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/exit_status.h"
#include "command/man_page.h"
#include "kelvane_build_info.h"
#include "root/root.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kelvane-man-pages OUTDIR\n", stderr);
    return kelvane::app::kExitUsage;
  }
  const std::string dir = argv[1];
  auto root = kelvane::root::NewRoot("kelvane", KELVANE_VERSION, KELVANE_BUILD_TIME, KELVANE_BUILD_NODE);
  const kelvane::command::ManPageInfo info{std::string(KELVANE_BUILD_TIME).substr(0, 10),
                                          fmt::format("kelvane {}", KELVANE_VERSION), "Kelvane Manual"};
  for (kelvane::command::Command* cmd : kelvane::command::ManPageCommands(*root)) {
    const std::string path = fmt::format("{}/{}.1", dir, kelvane::command::ManPageName(*cmd));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kelvane::command::ManPage(*cmd, info);
    if (!out.flush()) {
      std::fprintf(stderr, "write %s failed\n", path.c_str());
      return kelvane::app::kExitFailure;
    }
  }
  return kelvane::app::kExitSuccess;
}
