/*
 * Creates a temporary file by trying random names until one is unused. The caller owns the
 * returned descriptor and the file: nothing here closes or deletes them.
 */
#include "mcp/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "core/os_error.h"

namespace kelvane::mcp {
namespace {

uint32_t RandomNumber() {
  uint32_t n = 0;
  if (::getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    // getrandom cannot fail for four bytes once the pool is ready; the clock is a fallback.
    n = static_cast<uint32_t>(::time(nullptr)) ^ static_cast<uint32_t>(::getpid());
  }
  return n;
}

}  // namespace

Result<TempFile> CreateTempFile(const std::string& pattern) {
  // "out-*.ttl" splits into "out-" and ".ttl", giving a name like "out-123456.ttl"; without a star
  // the number goes at the end.
  const size_t star = pattern.rfind('*');
  const std::string prefix = star == std::string::npos ? pattern : pattern.substr(0, star);
  const std::string suffix = star == std::string::npos ? std::string() : pattern.substr(star + 1);
  if (pattern.find('/') != std::string::npos)
    return Fail(fmt::format("createtemp {}*{}: pattern contains path separator", prefix, suffix));

  const char* env = std::getenv("TMPDIR");
  std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string path = dir + prefix + std::to_string(RandomNumber()) + suffix;
    // O_EXCL makes the existence check and the creation one step, so an existing file or symbolic
    // link is never opened.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, std::move(path)};
    // Only a taken name is worth another try; other errors are returned at once.
    if (errno != EEXIST) return Fail(OsError("open", path, errno));
  }
  return Fail(fmt::format("createtemp {}*{}: no unused name found", dir + prefix, suffix));
}

}  // namespace kelvane::mcp
