#include "core/stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "core/memory.h"
#include "core/os_error.h"

namespace kelvane {
namespace {

uint64_t PhysicalMemory() {
  static const uint64_t physical =
      static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return physical > 0 ? physical : std::numeric_limits<uint64_t>::max();
}

Result<std::string> ReadAllInto(InputStream& in, uint64_t limit, size_t tail_room);

}  // namespace

Result<std::string> ReadAll(InputStream& in) { return ReadAllInto(in, PhysicalMemory(), 0); }

Result<std::string> ReadAll(InputStream& in, uint64_t limit) { return ReadAllInto(in, limit, 0); }

Result<std::string> ReadAllPadded(InputStream& in, size_t tail_room) {
  return ReadAllInto(in, PhysicalMemory(), tail_room);
}

namespace {

Result<std::string> ReadAllInto(InputStream& in, uint64_t limit, size_t tail_room) {
  // The first block is the result when the size is known up front (one allocation) or the
  // input is small. Otherwise further blocks, each as large as all before it up to
  // kMaxBlock, are filled in turn and joined at the end: growing one buffer instead would
  // copy everything read so far at each doubling, and a copy of gigabytes holds the reader
  // (and any time limit of the source) for seconds.
  constexpr size_t kFirstBlock = 64 * 1024;
  constexpr size_t kMaxBlock = 64 << 20;
  auto too_large = [](uint64_t read) { return Fail(fmt::format("too large to hold in memory ({} bytes read)", read)); };
  std::string first;
  std::vector<std::string> more;
  uint64_t total = 0;
  const std::optional<uint64_t> hint = in.RemainingSizeHint();
  try {
    // +1: room to read the end; the tail room too, so that a body of the announced size is
    // never moved to make room for it.
    first.reserve(hint && *hint <= limit ? static_cast<size_t>(*hint) + 1 + tail_room : kFirstBlock);
    PreferHugePages(first.data(), first.capacity());  // filled once from start to end
    for (std::string* block = &first;;) {
      if (block->size() == block->capacity()) {
        more.emplace_back().reserve(std::clamp<size_t>(static_cast<size_t>(total), kFirstBlock, kMaxBlock));
        block = &more.back();
        PreferHugePages(block->data(), block->capacity());
      }
      const size_t old = block->size();
      Result<size_t> got = 0;
      block->resize_and_overwrite(block->capacity(), [&](char* p, size_t n) {
        got = in.Read(std::span<char>(p + old, n - old));
        return got ? old + *got : old;
      });
      if (!got) return std::unexpected(got.error());
      total += *got;
      if (total > limit) return too_large(total);
      if (*got == 0) break;
    }
    if (more.empty()) {
      if (first.capacity() - first.size() < tail_room) first.reserve(first.size() + tail_room);
      return first;
    }
    std::string out;
    out.reserve(static_cast<size_t>(total) + tail_room);
    out.append(first);
    std::string().swap(first);
    for (std::string& block : more) {
      out.append(block);
      std::string().swap(block);
    }
    return out;
  } catch (const std::bad_alloc&) {
    return too_large(total);
  } catch (const std::length_error&) {
    return too_large(total);
  }
}

}  // namespace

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
      return Fail(path_.empty() ? std::string("write: ") + std::strerror(errno) : OsError("write", path_, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace kelvane
