#include "core/stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvane {

Result<std::string> ReadAll(InputStream& in) {
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto n = in.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

Result<> Copy(InputStream& in, OutputStream& out) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto n = in.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    if (auto w = out.Write(std::string_view(buf.data(), *n)); !w) return w;
  }
}

Result<size_t> StringInput::Read(std::span<char> buffer) {
  size_t n = std::min(buffer.size(), data_.size() - pos_);
  std::memcpy(buffer.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<> FdOutput::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("write: ") + std::strerror(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace kelvane
