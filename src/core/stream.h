// Byte stream contracts shared by the HTTP client, the resource managers and the commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kelvane {

// A pull stream. Read returns the number of bytes stored (0 only at the end of the content).
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Result<size_t> Read(std::span<char> buffer) = 0;
  // How many bytes are still to come, when the stream can tell (a regular file, bytes in
  // memory). Only a hint for sizing buffers: reading still decides where the end is.
  virtual std::optional<uint64_t> RemainingSizeHint() const { return std::nullopt; }
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all of `data` or fails.
  virtual Result<> Write(std::string_view data) = 0;
};

// A stream's release operation; an empty function means there is nothing to release.
using CloserFunc = std::function<Result<>()>;

// Reads `in` to its end into a string. Fails with "too large to hold in memory (<count>
// bytes read)" once more than `limit` bytes arrive (by default the machine's physical
// memory) or memory for them cannot be had. Bytes of unknown total length are gathered in
// blocks and joined once at the end, so the reader is never held up while all it read so
// far is moved.
Result<std::string> ReadAll(InputStream& in);
Result<std::string> ReadAll(InputStream& in, uint64_t limit);
// Like ReadAll, with at least `tail_room` spare bytes of capacity after the content (for
// parsers that read a little past the end).
Result<std::string> ReadAllPadded(InputStream& in, size_t tail_room);
// Copies `in` to `out` until the end of `in`, streaming through a fixed buffer.
Result<> Copy(InputStream& in, OutputStream& out);

// An OutputStream appending to a string it does not own.
class StringOutput final : public OutputStream {
 public:
  explicit StringOutput(std::string& target) : target_(target) {}
  Result<> Write(std::string_view data) override {
    target_.append(data);
    return {};
  }

 private:
  std::string& target_;
};

// An InputStream over bytes it owns.
class StringInput final : public InputStream {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<char> buffer) override;
  std::optional<uint64_t> RemainingSizeHint() const override { return data_.size() - pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// An OutputStream over a file descriptor it does not close (standard output and error,
// files); writes are unbuffered. A failed write is "write: <system error>", or, when the
// stream was given the descriptor's `path`, "write <path>: <reason>" (see OsError).
class FdOutput final : public OutputStream {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  FdOutput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<> Write(std::string_view data) override;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;  // empty: the errors name no path
};

}  // namespace kelvane
