// Build-time tool: writes one manual page per command of the real command tree into the
// folder named by its argument (kelvane.1.gz, kelvane-validate.1.gz, ...), compressed as
// Debian installs them (gzip at level 9, no name or time stamp: the same bytes every build).
// Not installed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/exit_status.h"
#include "command/man_page.h"
#include "core/os_error.h"
#include "core/stream.h"
#include "kelvane_build_info.h"
#include "rdfio/gzip.h"
#include "root/root.h"

namespace {

kelvane::Result<> WriteCompressed(const std::string& path, const std::string& page) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return kelvane::Fail(kelvane::OsError("open", path, errno));
  auto file = std::make_shared<kelvane::FdOutput>(fd, path);
  auto gzip = kelvane::rdfio::GzipEncoder::Create(file, 9);
  kelvane::Result<> written = gzip ? (*gzip)->Write(page) : kelvane::Result<>(std::unexpected(gzip.error()));
  if (written) written = (*gzip)->Close();
  if (::close(fd) != 0 && written) written = kelvane::Fail(kelvane::OsError("close", path, errno));
  return written;
}

}  // namespace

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
    const std::string path = fmt::format("{}/{}.1.gz", dir, kelvane::command::ManPageName(*cmd));
    if (auto r = WriteCompressed(path, kelvane::command::ManPage(*cmd, info)); !r) {
      std::fprintf(stderr, "kelvane-man-pages: %s\n", r.error().message().c_str());
      return kelvane::app::kExitFailure;
    }
  }
  return kelvane::app::kExitSuccess;
}
