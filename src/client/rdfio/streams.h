// Stream adapters used by the resource readers and writers: file descriptor input, replay
// of peeked bytes, tees and output buffering (file descriptor output is core's FdOutput).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"

namespace kelvane::rdfio {

// Reads a file descriptor it does not close; errors name `path`.
class FdInputStream final : public InputStream {
 public:
  FdInputStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<size_t> Read(std::span<char> buffer) override;
  // The bytes left in a regular file; nothing for pipes, terminals and devices.
  std::optional<uint64_t> RemainingSizeHint() const override;

 private:
  int fd_;
  std::string path_;
};

// Yields `prefix`, then the rest of `rest`. While recording, every byte that a read hands
// out is also appended to a record, so a failed probe can give all of them back.
class ReplayStream final : public InputStream {
 public:
  ReplayStream(std::string prefix, std::shared_ptr<InputStream> rest)
      : prefix_(std::move(prefix)), rest_(std::move(rest)) {}
  Result<size_t> Read(std::span<char> buffer) override;
  std::optional<uint64_t> RemainingSizeHint() const override {
    auto rest = rest_ ? rest_->RemainingSizeHint() : std::optional<uint64_t>(0);
    if (!rest) return std::nullopt;
    return *rest + (prefix_.size() - pos_);
  }

  void StartRecording() { recording_ = true; }
  void StopRecording() {
    recording_ = false;
    record_.clear();
    record_.shrink_to_fit();
  }
  // Everything handed out while recording, followed by the prefix bytes not yet handed out.
  std::string TakeUnconsumed();
  const std::shared_ptr<InputStream>& rest() const { return rest_; }

 private:
  std::string prefix_;
  size_t pos_ = 0;
  std::shared_ptr<InputStream> rest_;
  bool recording_ = false;
  std::string record_;
};

// Copies every byte read from `in` to `sink`.
class TeeInputStream final : public InputStream {
 public:
  TeeInputStream(std::shared_ptr<InputStream> in, OutputStream& sink) : in_(std::move(in)), sink_(sink) {}
  Result<size_t> Read(std::span<char> buffer) override;
  std::optional<uint64_t> RemainingSizeHint() const override { return in_->RemainingSizeHint(); }

 private:
  std::shared_ptr<InputStream> in_;
  OutputStream& sink_;
};

// Writes to `first`, then to `second`; a failure stops at the failing one.
class TeeOutputStream final : public OutputStream {
 public:
  TeeOutputStream(std::shared_ptr<OutputStream> first, OutputStream& second)
      : first_(std::move(first)), second_(second) {}
  Result<> Write(std::string_view data) override;

 private:
  std::shared_ptr<OutputStream> first_;
  OutputStream& second_;
};

// A fixed-size write buffer in front of `out`; writes that do not fit an empty buffer go
// straight through.
class BufferedOutputStream final : public OutputStream {
 public:
  explicit BufferedOutputStream(std::shared_ptr<OutputStream> out, size_t size = 32768)
      : out_(std::move(out)), size_(size) {
    buf_.reserve(size_);
  }
  Result<> Write(std::string_view data) override;
  Result<> Flush();

 private:
  std::shared_ptr<OutputStream> out_;
  size_t size_;
  std::string buf_;
};

}  // namespace kelvane::rdfio
