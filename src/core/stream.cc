#include "core/stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvane {
namespace {

// A large input buffer is filled once from start to end; asking for huge pages there cuts
// the page faults of filling it by a factor of 512 where the kernel offers them on request.
void PreferHugePages(std::string& buffer) {
  constexpr uintptr_t kHuge = 2 << 20;
  if (buffer.capacity() < 4 * kHuge) return;
  auto begin = (reinterpret_cast<uintptr_t>(buffer.data()) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(buffer.data()) + buffer.capacity()) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Result<std::string> ReadAll(InputStream& in, size_t tail_room) {
  // Reads straight into the result: one allocation when the size is known up front,
  // doubling otherwise, and no intermediate buffer either way.
  std::string out;
  const std::optional<uint64_t> hint = in.RemainingSizeHint();
  out.reserve((hint ? static_cast<size_t>(*hint) + 1 : 64 * 1024) + tail_room);  // +1: room to read the end
  PreferHugePages(out);
  for (;;) {
    if (out.size() + tail_room >= out.capacity()) {
      out.reserve(out.capacity() * 2);
      PreferHugePages(out);
    }
    const size_t old = out.size();
    const size_t limit = out.capacity() - tail_room;
    Result<size_t> got = 0;
    out.resize_and_overwrite(limit, [&](char* p, size_t n) {
      got = in.Read(std::span<char>(p + old, n - old));
      return got ? old + *got : old;
    });
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return out;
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
