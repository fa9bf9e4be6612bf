// A benchmark's input file mapped whole, as the service holds an upload: in memory, read once.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>

namespace kelvane::bench {

// The bytes of the file at `path`, mapped for the rest of the run; nothing, after the reason
// is printed on standard error, when it cannot be opened or mapped.
inline std::optional<std::string_view> MapFile(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    return std::nullopt;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  if (map == MAP_FAILED) {
    std::perror(path);
    return std::nullopt;
  }
  return std::string_view(static_cast<const char*>(map), size);
}

}  // namespace kelvane::bench
