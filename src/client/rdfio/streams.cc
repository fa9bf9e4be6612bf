/*
 * Implements small stream layers that can be stacked: descriptor input, replay of a prefix, tees
 * and write buffering. Each input layer passes on short reads, and a result of 0 for a non-empty
 * buffer means the end.
 */
#include "rdfio/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/os_error.h"

namespace kelvane::rdfio {

Result<size_t> FdInputStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    // A signal can interrupt the call before any byte arrives; only then is it repeated.
    if (errno != EINTR) return Fail(OsError("read", path_, errno));
  }
}

std::optional<uint64_t> FdInputStream::RemainingSizeHint() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  // The offset can lie beyond the end, where the subtraction would go negative.
  if (pos < 0 || pos > st.st_size) return std::nullopt;
  return static_cast<uint64_t>(st.st_size - pos);
}

Result<size_t> ReplayStream::Read(std::span<char> buffer) {
  size_t n;
  if (pos_ < prefix_.size()) {
    // One read never mixes prefix and rest, so it may return fewer bytes than asked at the
    // boundary.
    n = std::min(buffer.size(), prefix_.size() - pos_);
    std::memcpy(buffer.data(), prefix_.data() + pos_, n);
    pos_ += n;
    if (pos_ == prefix_.size()) {  // handed out bytes live on in the record
      prefix_.clear();
      prefix_.shrink_to_fit();
      pos_ = 0;
    }
  } else {
    auto r = rest_->Read(buffer);
    if (!r) return r;
    n = *r;
  }
  if (recording_) record_.append(buffer.data(), n);
  return n;
}

std::string ReplayStream::TakeUnconsumed() {
  std::string out = std::move(record_);
  // Recorded bytes come first because they were handed out before the remaining prefix, which
  // keeps the stream order.
  if (pos_ < prefix_.size()) out.append(prefix_, pos_);
  record_.clear();
  prefix_.clear();
  pos_ = 0;
  return out;
}

Result<size_t> TeeInputStream::Read(std::span<char> buffer) {
  auto n = in_->Read(buffer);
  if (n && *n > 0) {
    if (auto w = sink_.Write(std::string_view(buffer.data(), *n)); !w) return Fail(w.error());
  }
  return n;
}

Result<> TeeOutputStream::Write(std::string_view data) {
  if (auto r = first_->Write(data); !r) return r;
  return second_.Write(data);
}

Result<> BufferedOutputStream::Write(std::string_view data) {
  if (buf_.size() + data.size() <= size_) {
    buf_.append(data);
    return {};
  }
  // With size 10 and 8 bytes held, a write of 15 adds 2, flushes 10 and sends the other 13
  // straight through.
  if (!buf_.empty()) {
    size_t fill = size_ - buf_.size();
    buf_.append(data.substr(0, fill));
    data.remove_prefix(fill);
    if (auto r = Flush(); !r) return r;
  }
  if (data.size() >= size_) return out_->Write(data);
  buf_.append(data);
  return {};
}

Result<> BufferedOutputStream::Flush() {
  if (buf_.empty()) return {};
  auto r = out_->Write(buf_);
  if (!r) return r;
  // Cleared only after success, so a failed flush keeps its bytes. Destruction does not flush, so
  // this must be called before the stream is dropped.
  buf_.clear();
  return {};
}

}  // namespace kelvane::rdfio
